/*
 * Resolves the numbers that name the records of an invariant set. readlabelsfile checks a labels
 * file word by word, countinvariantrecords walks an invariant file header by header and reads
 * every number each header announces, and invariantnumbers combines the two. invariantnumbers
 * returns labels only when a labels file was given, or found beside a name that parses with source
 * 2, and it holds exactly as many numbers as the file has records. In every other case the labels
 * stay empty, so positions are used, and a warning says why.
 */
#include "formats/labels.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "core/file_names.h"
#include "formats/text_input.h"

namespace kalvira::formats {

namespace {

// Only a regular file counts, so a directory with the labels file's name is not taken for one.
bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int readlabelsfile(const std::string& path, std::vector<int>& labels, std::string& error) {
    labels.clear();
    std::ifstream in(path);
    if (!in) {
        error = "The labels file '" + path + "' cannot be read.";
        return -1;
    }
    std::set<int> seen;
    std::string word;
    while (in >> word) {
        long long v = 0;
        char tail = 0;
        // A return of exactly 1 means the word was an integer with nothing after it: "12x" gives 2
        // and is refused, as are 0, values above INT_MAX and a repeat that seen.insert rejects.
        // The list is cleared on refusal, so a caller never keeps part of a file. An empty file
        // gives 0 with no labels.
        if (std::sscanf(word.c_str(), "%lld%c", &v, &tail) != 1 || v < 1 || v > 2147483647LL ||
            !seen.insert(static_cast<int>(v)).second) {
            labels.clear();
            error = "The labels file '" + path + "' holds '" + word +
                    "', which is not a new whole number of at least 1.";
            return -1;
        }
        labels.push_back(static_cast<int>(v));
    }
    return 0;
}

long long countinvariantrecords(const std::string& invariantFile, const RecordFamily& family) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(invariantFile.c_str(), "r"));
    if (!f) return -1;
    long long records = 0;
    for (;;) {
        RecordHeader h;
        bool lastLineBlank = false;
        const HeaderSearch search = findrecordheader(f.get(), h, &lastLineBlank);
        // NotFound after the search limit counts as the normal end only when the last line scanned
        // was blank. A non-blank line with too few integers there makes the whole count -1.
        if (search == HeaderSearch::End || (search == HeaderSearch::NotFound && lastLineBlank))
            return records;
        if (search == HeaderSearch::NotFound) return -1;
        completeheader(h, family);
        const long long width = h.numbers[3] + h.numbers[4] + h.numbers[5];
        if (h.terms() < 0 || h.factors() < 0 || width < 0) return -1;
        // Each term is one coefficient plus factors × width entries. For example, 2 terms, 3
        // factors and width 2+1+0 give 2×(1+9) = 20 numbers. All of them are read with %lf, so
        // entries are only checked to be numbers.
        const long long numbers = h.terms() * (1 + h.factors() * width);
        // Every number takes at least one byte of the file.
        if (numbers > bytesLeft(f.get())) return -1;
        FileNumbers in{f.get()};
        for (long long i = 0; i < numbers; ++i) {
            double c = 0;
            if (in.coefficient(c) != NumberRead::Ok) return -1;
        }
        ++records;
    }
}

InvariantNumbers invariantnumbers(const std::string& invariantFile, const RecordFamily& family,
                                  long long records, const std::string& labelsFile) {
    InvariantNumbers out;
    std::string labels = labelsFile;
    if (labels.empty()) {
        std::string nameTemplate;
        int source = 0;
        if (SequenceFiles::parseInvariantFile(invariantFile, nameTemplate, source) && source == 2) {
            const std::string beside = SequenceFiles(nameTemplate).labels();
            if (fileExists(beside)) labels = beside;
        }
    }
    if (labels.empty()) return out;
    // A count that fails gives -1, and the size test below then refuses the labels.
    if (records < 0) records = countinvariantrecords(invariantFile, family);
    std::vector<int> read;
    std::string error;
    if (readlabelsfile(labels, read, error) != 0 || records < 0 ||
        read.size() != static_cast<std::size_t>(records)) {
        out.warning = "The labels file '" + labels +
                      "' does not give one number per invariant; the invariants are named by their "
                      "numbers in '" +
                      invariantFile + "'.";
        return out;
    }
    out.labels = std::move(read);
    out.labelsFile = labels;
    return out;
}

void writelabel(std::FILE* f, int label) { std::fprintf(f, "%d ", label); }

}  // namespace kalvira::formats
