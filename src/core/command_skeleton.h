#pragma once
// The one way every sequence command runs, from the command line or from the window:
//   reset an earlier stop -> check the values -> build the file names (a name that would be too long
//   is refused with one message) -> write the new template back -> run the body -> map its result to
//   the status.
// The drivers of the commands all have the CommandDriver signature, so that the front ends call
// them directly.
#include <functional>
#include <string>

#include "core/additional_options.h"
#include "core/file_names.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"

namespace kalvira {

// A command-level driver: works on the front end's values (writing the new template back into
// p.nameTemplate), the last sequence name and the additional options. Every sequence command has
// this signature; the front ends hold them as CommandDriver.
using CommandDriverSignature = CommandStatus(GenerationParameters& p, std::string& lastSequenceName,
                                             const AdditionalOptions& options, ProgressReporter& reporter);
using CommandDriver = std::function<CommandDriverSignature>;

// Which names a command builds: none (it is given its files), the sequence of the values, or the
// sequence of the values and then the one of one edge more ("Add edge").
enum class CommandNaming { None, Sequence, NextEdge };

struct CommandNames {
    FileNames current;  // the sequence of the values
    FileNames next;     // NextEdge: the sequence of one edge more (built from current's template)
};

struct CommandSetup {
    const char* caption;  // of the messages of the prologue
    CommandNaming naming = CommandNaming::Sequence;
    bool makeFolder = false;  // create the folder of the written sequence; its parent must exist
    // Checks the values before any name is built: true after a message when they are refused.
    std::function<bool(const GenerationParameters&, ProgressReporter&)> refuse;
};

// The setup of a command that reads a sequence: refusenameparameters checks the values.
CommandSetup sequencesetup(const char* caption);

// The one message for a template whose file names would exceed kMaxPath.
std::string longnametext(const std::string& nameTemplate);

// The message of Start new sequence when the folder that should hold the parameter set's folder is
// missing: "Path '...' was not found." and the missing folder with the way to create it.
std::string missingfoldertext(const std::string& outputFolder);

// Builds the names as runcommand does, on the given last sequence name. Returns false when a name
// would be too long (*refusedTemplate, when given, receives the template that was refused).
bool buildcommandnames(const GenerationParameters& p, std::string& lastSequenceName, CommandNaming naming,
                       CommandNames& out, std::string* refusedTemplate = nullptr);

// Runs the prologue, then the body (0 after a normal end, -1 after a message or a stop). Refused:
// the values or a name were refused (nothing written); Cancelled: the body ended after a stop;
// Failed: the body failed, or the folder could not be made.
CommandStatus runcommand(const CommandSetup& setup, GenerationParameters& p, std::string& lastSequenceName,
                         ProgressReporter& reporter, const std::function<int(const CommandNames&)>& body);

// The status of a body's result: Done for 0, else Cancelled after a stop and Failed otherwise.
CommandStatus commandstatus(int result, const ProgressReporter& reporter);

}  // namespace kalvira
