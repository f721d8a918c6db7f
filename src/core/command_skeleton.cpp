/*
 * Runs the prologue shared by the sequence commands and builds its messages. runcommand clears an
 * earlier stop and lets the setup refuse the values. It then builds the names through
 * buildcommandnames, makes the output folder when asked, writes the edge count and template back
 * into p, and runs the body, whose result commandstatus maps to a status. p is changed only after
 * every refusal and the folder check have passed, so a prologue that stops early leaves p as it
 * was.
 */
#include "core/command_skeleton.h"

#include <filesystem>
#include <system_error>

namespace kalvira {

std::string longnametext(const std::string& nameTemplate) {
    return "The file names built from the template '" + nameTemplate + "' would be longer than " +
           std::to_string(kMaxPath) + " characters.";
}

std::string missingfoldertext(const std::string& outputFolder) {
    // The folder of the parameter set is made one level deep; the folder that holds it is the one
    // the template names, and it is named with the way to make it.
    std::string parent = std::filesystem::path(outputFolder).parent_path().string();
    // A template with no directory has an empty parent path; "." then names the current directory
    // in the message.
    if (parent.empty()) parent = ".";
    if (parent.back() != '/') parent += '/';
    return "Path '" + outputFolder + "' was not found. The folder '" + parent +
           "' does not exist: create it (mkdir -p '" + parent +
           "') or choose a template in a folder that exists.";
}

bool buildcommandnames(const GenerationParameters& p, std::string& lastSequenceName, CommandNaming naming,
                       CommandNames& out, std::string* refusedTemplate) {
    if (naming == CommandNaming::None) return true;
    if (!makefilenames(p.nameTemplate, lastSequenceName, p, p.edgeCount, out.current)) {
        if (refusedTemplate) *refusedTemplate = p.nameTemplate;
        return false;
    }
    if (naming == CommandNaming::Sequence) return true;
    GenerationParameters raised = p;
    raised.edgeCount = p.edgeCount + 1;
    // The next names are built from current's template, whose last folder is already the new
    // parameter set's folder, so makefilenames drops that folder name and the next sequence shares
    // it instead of nesting it once more.
    if (!makefilenames(out.current.nameTemplate, lastSequenceName, raised, raised.edgeCount, out.next)) {
        if (refusedTemplate) *refusedTemplate = out.current.nameTemplate;
        return false;
    }
    return true;
}

CommandSetup sequencesetup(const char* caption) {
    return {caption, CommandNaming::Sequence, false,
            [caption](const GenerationParameters& p, ProgressReporter& r) {
                return refusenameparameters(p, r, caption);
            }};
}

CommandStatus commandstatus(int result, const ProgressReporter& reporter) {
    if (result == 0) return CommandStatus::Done;
    // A nonzero result counts as Cancelled only when the reporter recorded a stop; any other
    // nonzero result is Failed.
    return reporter.cancelled() ? CommandStatus::Cancelled : CommandStatus::Failed;
}

CommandStatus runcommand(const CommandSetup& setup, GenerationParameters& p, std::string& lastSequenceName,
                         ProgressReporter& reporter, const std::function<int(const CommandNames&)>& body) {
    // Cleared first, so that a stop left from an earlier command cannot turn this body's failure
    // into Cancelled.
    reporter.resetCancelled();
    if (setup.refuse && setup.refuse(p, reporter)) return CommandStatus::Refused;
    CommandNames names;
    std::string refused;
    if (!buildcommandnames(p, lastSequenceName, setup.naming, names, &refused)) {
        showError(reporter, setup.caption, longnametext(refused));
        return CommandStatus::Refused;
    }
    // NextEdge writes the sequence of one edge more, so its folder is the one made and its
    // template the one written back.
    const FileNames& written = setup.naming == CommandNaming::NextEdge ? names.next : names.current;
    if (setup.makeFolder) {
        std::error_code ec;
        std::filesystem::create_directory(written.outputFolder, ec);
        // Only a missing parent is reported; an existing folder gives no error, and any other
        // error falls through to the body.
        if (ec == std::errc::no_such_file_or_directory) {
            showError(reporter, setup.caption, missingfoldertext(written.outputFolder));
            return CommandStatus::Failed;
        }
    }
    // Raised only here, after the names and the folder passed, so that a refused or failed
    // prologue keeps the old edge count.
    if (setup.naming == CommandNaming::NextEdge) p.edgeCount += 1;
    if (setup.naming != CommandNaming::None) p.nameTemplate = written.nameTemplate;
    return commandstatus(body(names), reporter);
}

}  // namespace kalvira
