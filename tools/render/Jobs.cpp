/*
 * Turns the parsed command line into input/output pairs and validates all of them before any
 * rendering starts. planJobs decides whether the output names a folder, opens each input with
 * openInput, derives each output path, and only then runs checkOutput on every job against the
 * whole list, so clashes between jobs are found too. The first failure is returned as soon as it
 * is met, and `jobs` may then be left partly filled.
 */
#include "Jobs.h"

#include "InputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace render
{
namespace
{
std::string quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().toStdString() + "'";
}

Failure unwritable (const std::string& message)
{
    return { Exit::outputUnwritable, message };
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    // The error_code overload of equivalent does not throw; on error it returns false.
    std::error_code error;
    // Both files must exist because equivalent fails on a missing path; an output that does not
    // exist yet cannot be an input.
    return a.exists() && b.exists()
        && std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

std::optional<Failure> checkOutput (const Job& job, const std::vector<Job>& jobs)
{
    const auto folder = job.output.getParentDirectory();
    if (! folder.isDirectory())
        return unwritable ("cannot write " + quoted (job.output) + ": folder " + quoted (folder) + " does not exist");
    // Creating a file needs both write and search permission on the folder; errno gives the reason
    // for the message.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return unwritable ("cannot write to folder " + quoted (folder) + ": " + std::strerror (errno));
    if (job.output.isDirectory())
        return unwritable ("cannot write " + quoted (job.output) + ": it is a folder");

    for (const auto& other : jobs)
    {
        // Links and differently spelled paths count as the same file.
        if (sameFile (job.output, other.input))
            return unwritable ("refusing to overwrite the input " + quoted (other.input) + "; choose another output");
        // Outputs are compared by path as spelled; the address check keeps a job from matching
        // itself.
        if (&other != &job && other.output == job.output)
            return unwritable ("inputs " + quoted (other.input) + " and " + quoted (job.input)
                               + " would both be written to " + quoted (job.output));
    }
    return std::nullopt;
}
} // namespace

std::optional<Failure> planJobs (const Options& options, juce::AudioFormatManager& formats, std::vector<Job>& jobs)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto output = cwd.getChildFile (juce::String (options.output));
    // A folder is meant when the path already is one, when there are several inputs, or when it
    // ends in '/'. For example, one input with "-o out/" and no folder named out fails below.
    // back() is safe because the parser rejects an empty -o.
    const bool toFolder = output.isDirectory() || options.inputs.size() > 1 || options.output.back() == '/';
    if (toFolder && ! output.isDirectory())
        return unwritable ("output folder " + quoted (output) + (output.exists() ? " is not a folder" : " does not exist")
                           + (options.inputs.size() > 1 ? " (several inputs need -o to name a folder)" : ""));

    jobs.clear();
    for (const auto& name : options.inputs)
    {
        const auto input = cwd.getChildFile (juce::String (name));
        // The reader only serves the checks and is released at the end of each iteration.
        std::unique_ptr<juce::AudioFormatReader> reader;
        if (auto failure = openInput (formats, input, reader))
            return failure;
        // song.flac becomes OUTPUT/song.wav. Two inputs sharing a stem, such as a/song.flac and
        // b/song.wav, get the same output and are caught by checkOutput.
        jobs.push_back ({ input, toFolder ? output.getChildFile (input.getFileNameWithoutExtension() + ".wav") : output });
    }

    // Runs after every job exists, so each output can be compared with every input and every other
    // output.
    for (const auto& job : jobs)
        if (auto failure = checkOutput (job, jobs))
            return failure;
    return std::nullopt;
}
} // namespace render
