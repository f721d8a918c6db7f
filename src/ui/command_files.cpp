/*
 * Predicts, before a command runs, the output folder and name template its driver will build, and
 * derives the document and pictures paths from a template. FolderSnapshot::take records the size
 * and time of the regular files directly inside some folders. changedFiles rescans those folders
 * and compares, so take must come before the command and changedFiles after it.
 */
#include "ui/command_files.h"

#include <system_error>

#include "core/file_names.h"

namespace kalvira {

CommandFiles predictFiles(KalviraCommand command, const GenerationParameters& p,
                          const std::string& lastSequenceName) {
    CommandFiles out;
    // A local copy is handed to buildcommandnames, so the caller's name stays as it was.
    std::string last = lastSequenceName;
    // Add edge builds the names of the existing count first, then of one edge more from them.
    const CommandNaming naming =
        command == KalviraCommand::AddEdge ? CommandNaming::NextEdge : CommandNaming::Sequence;
    CommandNames names;
    // On failure the result keeps ok false and empty strings.
    if (!buildcommandnames(p, last, naming, names)) return out;
    const FileNames& written = naming == CommandNaming::NextEdge ? names.next : names.current;
    out.ok = true;
    out.outputFolder = written.outputFolder;
    out.nameTemplate = written.nameTemplate;
    return out;
}

std::string documentFile(const std::string& nameTemplate, LatexSource latexSource) {
    return SequenceFiles(nameTemplate).document(latexSource);
}

std::string picturesFolder(const std::string& nameTemplate) {
    return SequenceFiles(nameTemplate).picturesFolder();
}

std::map<std::string, FolderSnapshot::Stamp> FolderSnapshot::scan(const std::vector<std::string>& folders) {
    std::map<std::string, Stamp> out;
    for (const std::string& folder : folders) {
        std::error_code ec;
        // The error_code overloads throw nothing: a folder that cannot be read adds no files, and
        // an error mid-way ends that folder's listing.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fileError;
            if (!it->is_regular_file(fileError) || fileError) continue;
            Stamp s;
            s.size = it->file_size(fileError);
            if (fileError) continue;
            s.time = it->last_write_time(fileError);
            if (fileError) continue;
            out[it->path().string()] = s;
        }
    }
    return out;
}

void FolderSnapshot::take(const std::vector<std::string>& folders) {
    folders_ = folders;
    before_ = scan(folders);
}

std::vector<std::string> FolderSnapshot::changedFiles() const {
    std::vector<std::string> changed;
    // Only files present now are visited, so a file deleted since take() is not listed, while one
    // rewritten with the same size but a new time is.
    for (const auto& [path, now] : scan(folders_)) {
        auto it = before_.find(path);
        if (it == before_.end() || it->second.size != now.size || it->second.time != now.time)
            changed.push_back(path);
    }
    return changed;
}

}  // namespace kalvira
