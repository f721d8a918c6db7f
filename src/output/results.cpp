/*
 * Reads one output file's invariants into entries for viewing and searching. readresults locks the
 * invariant file, opens the invariant and graph readers, and takes each record as header, body,
 * then end-of-record checks on both files. Any failure becomes a damaged entry, and both readers
 * are moved past that record so the two files stay in step. After the loop, labels from
 * invariantnumbers replace record positions, and the reader's messages are split between damaged
 * entries and the list. resultformulas, latexequations and plainequations render an entry;
 * resultmatches filters entries by label or by moment.
 */
#include "output/results.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/file_names.h"
#include "core/progress_reporter.h"
#include "core/sequence_state.h"
#include "core/text_format.h"
#include "formats/invariant_list.h"
#include "formats/invariant_reader.h"
#include "formats/labels.h"
#include "formats/records.h"
#include "output/latex.h"

namespace kalvira {

using formats::atinvariantfileend;
using formats::finishRecord;
using formats::formatCoefficient;
using formats::InvariantFileReader;
using formats::InvariantNumbers;
using formats::invariantnumbers;
using formats::openinvariantreader;
using formats::recordfamily;

namespace {

// Keeps the reader's messages instead of showing them.
class CollectingReporter : public ProgressReporter {
  public:
    // Progress and statistics are dropped. Every message is stored and answered Ok, and askCancel
    // returns false, so a read cannot be stopped from here.
    void setProgress(const std::string&) override {}
    void setStatistics(const std::string&) override {}
    MessageAnswer showMessage(const std::string&, const std::string& text, MessageIcon,
                              MessageButtons) override {
        messages.push_back(text);
        return MessageAnswer::Ok;
    }
    std::vector<std::string> messages;

  protected:
    bool askCancel(const std::string&) override { return false; }
};

// components falls back to 1 when resultcomponents is not positive or does not divide the term
// count: 6 terms and 4 components give 1. Moments and shownTerms count only terms whose
// coefficient is non-zero.
void describe(ResultEntry& e) {
    const Invariant& inv = e.inv;
    e.degree = inv.factors;
    e.weight = invariantweight(inv);
    e.components = resultcomponents(inv);
    if (e.components <= 0 || inv.terms % e.components != 0) e.components = 1;
    e.shownTerms = 0;
    for (int t = 0; t < inv.terms; ++t) {
        if (inv.coef[static_cast<std::size_t>(t)] == 0.0) continue;
        ++e.shownTerms;
        for (const formats::MomentPower& m : formats::formulaTerm(inv, t).moments)
            e.moments.insert(formats::exponentText(m.exponents));
    }
}

}  // namespace

ResultFiles resultfiles(const std::string& nameTemplate, LatexSource latexSource) {
    const SequenceFiles sequence(nameTemplate);
    // A latexSource outside 0..2 is read as 2, the independent set.
    const int s = toInt(latexSource) < 0 || toInt(latexSource) > 2 ? 2 : toInt(latexSource);
    return {sequence.invariants(s), sequence.graphs(s), sequence.picturesFolder(),
            SequenceFiles::pictureSuffix(s)};
}

bool resultfilesof(const GenerationParameters& p, const std::string& lastSequenceName, ResultFiles& out) {
    // makefilenames works on a copy, so the caller's lastSequenceName is left unchanged.
    std::string last = lastSequenceName;
    FileNames names;
    if (!makefilenames(p.nameTemplate, last, p, p.edgeCount, names)) return false;
    out = resultfiles(names.nameTemplate, p.latexSource);
    return true;
}

ResultList readresults(const GenerationParameters& p, const ResultFiles& files) {
    ResultList out;
    CollectingReporter r;
    InvariantFileReader rd;
    // The newest message added since `before`, or a general one when the reader said nothing.
    auto lastMessage = [&r](std::size_t before) {
        return r.messages.size() > before ? r.messages.back() : std::string("The record cannot be read.");
    };
    // The lock is held for the whole read. A non-empty refusal returns at once with opened still
    // false.
    SequenceLock lock;
    if (std::string refusal = guardinvariantfile(lock, files.invariantFile); !refusal.empty()) {
        out.messages.push_back(refusal);
        return out;
    }
    if (openinvariantreader(rd, files.invariantFile, files.graphFile, p, r) != 0) {
        out.messages.push_back(formatText("The file '%s' cannot be open.", files.invariantFile.c_str()));
        return out;
    }
    out.opened = true;
    // Values per edge in pg; a graph is kept only when pg holds exactly rows × edges values.
    const int rows = edgeWidth(p.transformation, p.dimensionality);
    for (;;) {
        if (atinvariantfileend(rd)) break;
        ResultEntry e;
        std::size_t before = r.messages.size();
        // 0 means no further record; a negative value means a damaged header.
        const int header = findinvariantheader(rd, r, e.inv);
        if (header == 0) break;
        // The label starts as the position and is replaced after the loop.
        e.record = e.label = rd.records;
        if (header < 0) {
            e.damaged = true;
            e.message = lastMessage(before);
            // Both readers skip to the end of the record, so the next record starts aligned in
            // both files.
            finishRecord(rd.inv.get());
            finishRecord(rd.graph.get());
            out.entries.push_back(std::move(e));
            continue;
        }
        before = r.messages.size();
        bool graphRead = false;
        if (readinvariantbody(rd, r, e.inv, &graphRead) != 0) {
            e.damaged = true;
            e.message = lastMessage(before);
            finishRecord(rd.inv.get());
            // The graph is skipped only when the body failed before reaching it and the invariant
            // has edges to read.
            if (!graphRead && e.inv.edges > 0) finishRecord(rd.graph.get());
            out.entries.push_back(std::move(e));
            continue;
        }
        if (!finishRecord(rd.inv.get())) {
            e.damaged = true;
            e.message = formatText(
                "The invariant n. %d in the file '%s' is damaged: it holds text that is not "
                "part of its terms.",
                e.record, files.invariantFile.c_str());
            if (graphRead && e.inv.edges > 0) finishRecord(rd.graph.get());
            out.entries.push_back(std::move(e));
            continue;
        }
        e.hasGraph =
            graphRead && e.inv.edges > 0 && e.inv.pg.size() == static_cast<std::size_t>(rows) * e.inv.edges;
        // A graph with trailing text does not damage the entry; the graph is dropped, and a list
        // message says so.
        if (graphRead && e.inv.edges > 0 && !finishRecord(rd.graph.get())) {
            e.hasGraph = false;
            out.messages.push_back(
                formatText("The graph of the invariant n. %d in the file '%s' is damaged; it is "
                           "not shown.",
                           e.record, files.graphFile.c_str()));
        }
        // Clears pg so that no partial graph is kept.
        if (!e.hasGraph) e.inv.pg.clear();
        describe(e);
        out.entries.push_back(std::move(e));
    }
    // The entries are named as every other output names them (the labels file of an independent set).
    const InvariantNumbers numbers = invariantnumbers(files.invariantFile, recordfamily(p), rd.records);
    for (ResultEntry& e : out.entries) e.label = numbers.number(e.record);
    out.labelsFile = numbers.labelsFile;
    if (!numbers.warning.empty()) r.messages.push_back(numbers.warning);
    // The reader's messages go before the graph messages already in the list.
    out.messages.insert(out.messages.begin(), r.messages.begin(), r.messages.end());
    // The messages of damaged records are shown with their entries; keep the others.
    std::vector<std::string> rest;
    // Every message that equals some damaged entry's message is removed, all copies of it
    // included.
    for (const std::string& m : out.messages) {
        bool own = false;
        for (const ResultEntry& e : out.entries)
            if (e.damaged && e.message == m) own = true;
        if (!own) rest.push_back(m);
    }
    out.messages = std::move(rest);
    return out;
}

namespace {

// The LaTeX settings that name an entry's invariant (its symbol follows from the ranks).
LatexJob entryjob(const ResultEntry& e, const GenerationParameters& p) {
    LatexJob job;
    job.transformation = p.transformation;
    job.inputContravariantRank = e.inv.contraRank;
    job.inputCovariantRank = e.inv.coRank;
    job.resultContravariantRank = e.inv.resultContraRank;
    job.resultCovariantRank = e.inv.resultCoRank;
    return job;
}

}  // namespace

std::vector<formats::Formula> resultformulas(const ResultEntry& e, const GenerationParameters& p) {
    // A damaged entry has no formulas, so both text forms are empty for it.
    if (e.damaged) return {};
    return formats::invariantFormulas(e.inv, invariantSymbol(entryjob(e, p)), e.label, e.components);
}

std::vector<std::string> latexequations(const ResultEntry& e, const GenerationParameters& p) {
    std::vector<std::string> out;
    for (const formats::Formula& f : resultformulas(e, p)) out.push_back(f.latex());
    return out;
}

std::vector<std::string> plainequations(const ResultEntry& e, const GenerationParameters& p) {
    std::vector<std::string> out;
    for (const formats::Formula& f : resultformulas(e, p)) out.push_back(f.plain());
    return out;
}

// Whitespace is removed first. Up to nine digits are compared with the label, so stoi cannot
// overflow: "0012" matches label 12. Otherwise an "m" starts a moment key: "m_{20}" gives "20",
// "m12,0,1" gives "12,0,1", and the key stops at the first other character ("m20x" gives "20").
// Damaged entries match only by label.
bool resultmatches(const ResultEntry& e, const std::string& search) {
    std::string s;
    for (char c : search)
        if (!std::isspace(static_cast<unsigned char>(c))) s += c;
    if (s.empty()) return true;
    bool digits = s.size() <= 9;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
    if (digits) return std::stoi(s) == e.label;
    if (e.damaged) return false;
    if (s[0] != 'm' && s[0] != 'M') return false;
    std::string key;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '_' || c == '{' || c == '}') continue;
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',') break;
        key += c;
    }
    return !key.empty() && e.moments.count(key) > 0;
}

}  // namespace kalvira
