// The names of the choices: the command line parses every word of the names table into its value,
// its help shows the words, and the user guide lists the same words in the same order.
#include "core/option_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli/options.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

struct Parsed {
    GenerationParameters p;
    AdditionalOptions o;
};

// Parses one option the way `kalvira independent` reads its options.
Parsed parse(const std::string& option, const std::string& word) {
    Parsed out;
    CLI::App app;
    OptionScratch text;
    addGenerationOptions(&app, out.p, text);
    addDependenceOptions(&app, out.p, out.o);
    app.parse(option + " " + word);
    return out;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

template <typename E>
void expectParsed(E (*read)(const Parsed&)) {
    const ChoiceNames& table = choiceNames<E>();
    for (const OptionName& n : table.names) {
        SCOPED_TRACE(std::string(table.option) + " " + n.word);
        EXPECT_EQ(toInt(read(parse(table.option, n.word))), n.value);
        EXPECT_EQ(toInt(read(parse(table.option, upper(n.word)))), n.value);
        EXPECT_EQ(toInt(read(parse(table.option, std::to_string(n.value)))), n.value);
        E back{};
        ASSERT_TRUE(choiceFromInt(n.value, back));
        EXPECT_EQ(std::string(optionName(back).word), n.word);
    }
    E unchanged = static_cast<E>(table.names.front().value);
    EXPECT_FALSE(choiceFromInt(lastChoice<E>() + 1, unchanged));
    EXPECT_EQ(toInt(unchanged), table.names.front().value);
    EXPECT_THROW(parse(table.option, "nonsense"), CLI::ValidationError);
}

TEST(OptionNames, TheCommandLineTakesEveryWordOfTheTable) {
    expectParsed<Transformation>([](const Parsed& r) { return r.p.transformation; });
    expectParsed<Dimensionality>([](const Parsed& r) { return r.p.dimensionality; });
    expectParsed<Transformations>([](const Parsed& r) { return r.p.independentTransformations; });
    expectParsed<Homogeneity>([](const Parsed& r) { return r.p.homogeneity; });
    expectParsed<NonCompleteSets>([](const Parsed& r) { return r.p.eliminateNonComplete; });
    expectParsed<LatexSource>([](const Parsed& r) { return r.p.latexSource; });
    expectParsed<DependentSource>([](const Parsed& r) { return r.p.dependentSource; });
    expectParsed<DerivativesMode>([](const Parsed& r) { return r.o.derivativesOnDisk; });
    expectParsed<RankTest>([](const Parsed& r) { return r.o.rankTest; });
    expectParsed<LowerRanks>([](const Parsed& r) { return lowerRanks(r.p.lowerRanksIncluded); });
}

// export's --format (command line and Python) takes exactly the words of its table, and its messages
// list them in the table's order.
TEST(OptionNames, ExportFormatsComeFromTheirTable) {
    for (const OptionName& n : choiceNames<ExportFormat>().names) {
        ExportFormat f = ExportFormat::Python;
        ASSERT_TRUE(choiceFromWord(n.word, f)) << n.word;
        EXPECT_EQ(toInt(f), n.value);
    }
    ExportFormat unchanged = ExportFormat::Json;
    EXPECT_FALSE(choiceFromWord("JSON", unchanged));
    EXPECT_FALSE(choiceFromWord("fortran", unchanged));
    EXPECT_EQ(unchanged, ExportFormat::Json);
    EXPECT_EQ(choiceWordList<ExportFormat>(), "python, c, c-header, json or latex-table");
}

// The help names the words in the table's order and the default from the parameters' initial
// values; the user guide's row of the option lists the same words with the same default.
TEST(OptionNames, HelpAndUserGuideListTheTable) {
    GenerationParameters p;
    AdditionalOptions o;
    CLI::App app;
    OptionScratch text;
    addGenerationOptions(&app, p, text);
    addDependenceOptions(&app, p, o);
    const std::string help = app.help();
    const std::string guide = readFile(fixturesDir() / ".." / ".." / "docs" / "user-guide.md");
    ASSERT_FALSE(guide.empty());

    auto check = [&](const ChoiceNames& table, int initial, bool parameterRow) {
        SCOPED_TRACE(table.option);
        std::string bar, list, fallback;
        for (const OptionName& n : table.names) {
            bar += (bar.empty() ? "" : "|") + std::string(n.word);
            list += (list.empty() ? "`" : ", `") + std::string(n.word) + "`";
            if (n.value == initial) fallback = n.word;
        }
        EXPECT_NE(help.find(bar + " (default: " + fallback + ")"), std::string::npos) << help;
        if (parameterRow)
            EXPECT_NE(guide.find("| `" + std::string(table.option) + "` | " + list + " (" + fallback + ") |"),
                      std::string::npos);
        else
            EXPECT_NE(guide.find("`" + std::string(table.option) + " " + bar + "`"), std::string::npos);
    };
    check(choiceNames<Transformation>(), toInt(p.transformation), true);
    check(choiceNames<Dimensionality>(), toInt(p.dimensionality), true);
    check(choiceNames<Transformations>(), toInt(p.independentTransformations), true);
    check(choiceNames<Homogeneity>(), toInt(p.homogeneity), true);
    check(choiceNames<NonCompleteSets>(), toInt(p.eliminateNonComplete), true);
    check(choiceNames<DependentSource>(), toInt(p.dependentSource), true);
    check(choiceNames<LatexSource>(), toInt(p.latexSource), true);
    check(choiceNames<DerivativesMode>(), toInt(o.derivativesOnDisk), false);
    check(choiceNames<RankTest>(), toInt(o.rankTest), false);
    check(choiceNames<LowerRanks>(), toInt(lowerRanks(p.lowerRanksIncluded)), true);
}

}  // namespace
}  // namespace kalvira::test
