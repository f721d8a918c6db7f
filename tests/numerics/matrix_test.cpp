// One-based matrix storage: layout, zeroing, refused sizes, clean-up after a failed allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "numerics/numerics_support.h"

namespace kalvira {
namespace {

TEST(AllocMatrix, LayoutIsOneBasedWithNullFirstPointerAndZeroEntries) {
    test::FailingAllocator counter(0);
    double** a = alloc_matrix(3, 2, counter);
    ASSERT_NE(a, nullptr);
    // One pointer array of 4 and three vectors of 3 doubles.
    EXPECT_EQ(counter.calls(), 4);
    EXPECT_EQ(a[0], nullptr);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_NE(a[i], nullptr);
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(a[i][j], 0.0) << i << "," << j;
        for (int k = 1; k < i; ++k) EXPECT_NE(a[i], a[k]);
    }
    // The vectors are writable over entries 1..C and independent of each other.
    a[1][2] = 5.0;
    a[3][1] = -1.0;
    EXPECT_EQ(a[2][2], 0.0);
    free_matrix(a, 3, counter);
    EXPECT_EQ(counter.live(), 0);
}

TEST(AllocMatrix, ZeroRowsGivesOnlyTheNullElement) {
    test::FailingAllocator counter(0);
    double** a = alloc_matrix(0, 5, counter);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0], nullptr);
    EXPECT_EQ(counter.calls(), 1);
    free_matrix(a, 0, counter);
    EXPECT_EQ(counter.live(), 0);
    free_matrix(nullptr, 7);  // allowed
}

TEST(AllocMatrix, OverflowingSizesAreRefusedWithoutAllocating) {
    struct Case {
        std::size_t rows, cols;
    } cases[] = {
        {SIZE_MAX, 1},
        {SIZE_MAX / sizeof(double*), 1},  // (R + 1) pointers overflow
        {1, SIZE_MAX},
        {2, SIZE_MAX / sizeof(double)},  // (C + 1) doubles overflow
    };
    for (const auto& c : cases) {
        test::FailingAllocator counter(0);
        EXPECT_EQ(alloc_matrix(c.rows, c.cols, counter), nullptr) << c.rows << " x " << c.cols;
        EXPECT_EQ(counter.calls(), 0);
    }
}

TEST(AllocMatrix, EveryFailingAllocationFreesWhatWasTaken) {
    // 1 pointer array + 4 vectors: make each of the five requests fail in turn.
    for (int failAt = 1; failAt <= 5; ++failAt) {
        test::FailingAllocator counter(failAt);
        EXPECT_EQ(alloc_matrix(4, 3, counter), nullptr) << "failing request " << failAt;
        EXPECT_EQ(counter.calls(), failAt);
        EXPECT_EQ(counter.live(), 0) << "failing request " << failAt;
    }
}

TEST(MatrixHandle, OwnsAndMovesItsStorage) {
    test::FailingAllocator counter(0);
    {
        Matrix a(2, 3, counter);
        ASSERT_TRUE(a);
        EXPECT_EQ(a.rows(), 2u);
        EXPECT_EQ(a.cols(), 3u);
        a[2][3] = 7.0;
        Matrix b(std::move(a));
        EXPECT_FALSE(a);
        ASSERT_TRUE(b);
        EXPECT_EQ(b[2][3], 7.0);
        Matrix c(1, 1, counter);
        c = std::move(b);  // c's old storage is freed here
        EXPECT_EQ(c[2][3], 7.0);
        EXPECT_EQ(counter.live(), 3);
    }
    EXPECT_EQ(counter.live(), 0);
}

TEST(MatrixHandle, EveryMatrixKeepsItsOwnAllocator) {
    // Two allocators at once: one that fails does not touch a matrix of the other, and a moved
    // matrix gives its blocks back where they came from.
    test::FailingAllocator failing(1), counting(0);
    Matrix a(2, 2, failing);
    Matrix b(2, 2, counting);
    Matrix c(2, 2);
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    ASSERT_TRUE(c);
    EXPECT_EQ(counting.live(), 3);
    b = std::move(c);  // b's blocks go back to `counting`, c's stay with malloc
    EXPECT_EQ(counting.live(), 0);
    EXPECT_EQ(failing.live(), 0);
}

TEST(MatrixHandle, FailedAllocationLeavesAnEmptyHandle) {
    test::FailingAllocator counter(2);
    Matrix a(3, 3, counter);
    EXPECT_FALSE(a);
    EXPECT_EQ(counter.live(), 0);
}

}  // namespace
}  // namespace kalvira
