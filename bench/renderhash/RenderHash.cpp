// ZelRenderHash: bit-identity harness for refactors and speed work.
//
//   ZelRenderHash [--units | --chain] [--filter TEXT] [--write DIR]
//       renders each of the nine units and the whole chain over fixed settings and
//       signals and prints one line "<hash> <render name>" per render (FNV-1a over
//       the output samples and the published meters). --write also stores each
//       render's raw floats in DIR.
//   ZelRenderHash --compare DIR_A DIR_B [--tolerance T]
//       compares two --write folders: per unit (and chain setting) how many renders
//       are bit-identical and the largest absolute difference; exit status 1 when a
//       render is missing, changes shape or differs by more than T (default 0).
//   ZelRenderHash --check FILE [--write DIR]
//       renders everything and compares each hash with FILE's (lines as printed
//       above); exit status 1 when a render's hash differs, or a render is new or
//       missing. CI runs it against bench/renderhash/reference-hashes.txt (ctest -R
//       RenderHashes). After a change meant to alter the output, renew that file:
//           build/bench/ZelRenderHash > bench/renderhash/reference-hashes.txt
//       and say in the commit which renders changed, by how much and why (compare
//       --write folders of the builds before and after for the figures).

#include "RenderSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

namespace fs = std::filesystem;

namespace
{
std::uint64_t fnv1a (const std::vector<float>& values, std::uint64_t h)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (values.data());
    for (size_t i = 0; i < values.size() * sizeof (float); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

std::uint64_t hashOf (const renderhash::Render& r)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const auto& channel : r.audio)
        h = fnv1a (channel, h);
    return fnv1a (r.trace, h);
}

std::string fileNameOf (std::string name)
{
    std::replace (name.begin(), name.end(), '/', '.');
    return name + ".f32";
}

// Layout: channel count, samples per channel, trace length (int32 each), then the
// channels one after another and the trace, native float32.
void writeRender (const fs::path& folder, const renderhash::Render& r)
{
    std::ofstream out (folder / fileNameOf (r.name), std::ios::binary);
    const std::int32_t header[] = { static_cast<std::int32_t> (r.audio.size()),
                                    static_cast<std::int32_t> (r.audio.empty() ? 0 : r.audio[0].size()),
                                    static_cast<std::int32_t> (r.trace.size()) };
    out.write (reinterpret_cast<const char*> (header), sizeof (header));
    for (const auto& channel : r.audio)
        out.write (reinterpret_cast<const char*> (channel.data()), static_cast<std::streamsize> (channel.size() * sizeof (float)));
    out.write (reinterpret_cast<const char*> (r.trace.data()), static_cast<std::streamsize> (r.trace.size() * sizeof (float)));
    if (! out)
        throw std::runtime_error ("cannot write " + (folder / fileNameOf (r.name)).string());
}

std::vector<char> readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::vector<char> (std::istreambuf_iterator<char> (in), {});
}

struct Group
{
    int renders = 0, identical = 0, failed = 0;
    double worst = 0.0, worstAudio = 0.0;  // over samples and published values; over samples only
    std::string worstName;
};

int compare (const fs::path& a, const fs::path& b, double tolerance)
{
    std::map<std::string, Group> groups;
    int problems = 0;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator (a))
        if (entry.path().extension() == ".f32")
            files.push_back (entry.path().filename());
    std::sort (files.begin(), files.end());
    if (files.empty())
    {
        std::cerr << "no renders in " << a << "\n";
        return 2;
    }

    for (const auto& file : files)
    {
        const std::string name = file.stem().string();
        const auto firstDot = name.find ('.');
        const std::string groupName = name.substr (0, name.find ('.', firstDot + 1));
        auto& group = groups[groupName];
        ++group.renders;

        const auto left = readFile (a / file);
        if (! fs::exists (b / file))
        {
            std::cout << "MISSING   " << name << "\n";
            ++group.failed;
            ++problems;
            continue;
        }
        const auto right = readFile (b / file);
        if (left.size() != right.size() || left.size() < 12 || std::memcmp (left.data(), right.data(), 12) != 0)
        {
            std::cout << "SHAPE     " << name << "\n";
            ++group.failed;
            ++problems;
            continue;
        }
        if (left == right)
        {
            ++group.identical;
            continue;
        }

        double worst = 0.0, worstAudio = 0.0;
        const size_t count = (left.size() - 12) / sizeof (float);
        std::int32_t shape[3];
        std::memcpy (shape, left.data(), sizeof (shape));
        const auto audioCount = static_cast<size_t> (shape[0]) * static_cast<size_t> (shape[1]);
        for (size_t i = 0; i < count; ++i)
        {
            if (i == audioCount)
                worstAudio = worst;
            float x, y;
            std::memcpy (&x, left.data() + 12 + i * sizeof (float), sizeof (float));
            std::memcpy (&y, right.data() + 12 + i * sizeof (float), sizeof (float));
            if (! std::isfinite (x) || ! std::isfinite (y))
            {
                if (! (x == y || (std::isnan (x) && std::isnan (y))))
                    worst = INFINITY;
            }
            else
                worst = std::max (worst, static_cast<double> (std::fabs (x - y)));
        }
        if (audioCount >= count)
            worstAudio = worst;
        group.worstAudio = std::max (group.worstAudio, worstAudio);
        if (worst > group.worst)
        {
            group.worst = worst;
            group.worstName = name;
        }
        if (worst > tolerance)
        {
            std::cout << "DIFFERS   " << name << "  max |diff| " << worst << "\n";
            ++group.failed;
            ++problems;
        }
    }

    int renders = 0, identical = 0;
    for (const auto& [name, group] : groups)
    {
        renders += group.renders;
        identical += group.identical;
        std::printf ("%-22s %4d renders  %4d bit-identical  max |diff| %.3g (samples %.3g)%s%s\n", name.c_str(),
                     group.renders, group.identical, group.worst, group.worstAudio,
                     group.worstName.empty() ? "" : "  in ", group.worstName.c_str());
    }
    std::printf ("total: %d renders, %d bit-identical, %d beyond tolerance %.3g or missing\n", renders, identical,
                 problems, tolerance);
    return problems == 0 ? 0 : 1;
}

// "<hash> <render name>" lines of a reference file, by name.
std::map<std::string, std::string> readReference (const fs::path& path)
{
    std::ifstream in (path);
    if (! in)
        throw std::runtime_error ("cannot read " + path.string());
    std::map<std::string, std::string> hashes;
    std::string hash, name;
    while (in >> hash >> name)
        hashes[name] = hash;
    return hashes;
}

// Prints what differs from the reference (the renders' hashes are in `rendered`); the number of problems.
int checkAgainst (const std::map<std::string, std::string>& reference, const std::map<std::string, std::string>& rendered)
{
    int problems = 0;
    for (const auto& [name, hash] : rendered)
    {
        const auto found = reference.find (name);
        if (found == reference.end())
        {
            std::cout << "NEW       " << name << "\n";
            ++problems;
        }
        else if (found->second != hash)
        {
            std::cout << "CHANGED   " << name << "\n";
            ++problems;
        }
    }
    for (const auto& [name, hash] : reference)
        if (rendered.count (name) == 0)
        {
            std::cout << "MISSING   " << name << "\n";
            ++problems;
        }
    std::printf ("%zu renders, %zu in the reference, %d differ, are new or missing\n", rendered.size(), reference.size(),
                 problems);
    if (problems != 0)
        std::printf ("If the change is meant to alter the output, renew the reference:\n"
                     "    build/bench/ZelRenderHash > bench/renderhash/reference-hashes.txt\n");
    return problems;
}

int usage()
{
    std::cerr << "usage: ZelRenderHash [--units | --chain] [--filter TEXT] [--write DIR]\n"
                 "       ZelRenderHash --compare DIR_A DIR_B [--tolerance T]\n"
                 "       ZelRenderHash --check FILE [--write DIR]\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    renderhash::Selection selection;
    bool units = true, chain = true;
    std::string writeFolder, referenceFile;

    try
    {
        for (size_t i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const bool hasValue = i + 1 < args.size();
            if (arg == "--compare" && i + 2 < args.size())
            {
                double tolerance = 0.0;
                if (i + 4 < args.size() && args[i + 3] == "--tolerance")
                    tolerance = std::stod (args[i + 4]);
                return compare (args[i + 1], args[i + 2], tolerance);
            }
            if (arg == "--units")
                chain = false;
            else if (arg == "--chain")
                units = false;
            else if (arg == "--filter" && hasValue)
                selection.filter = args[++i];
            else if (arg == "--write" && hasValue)
                writeFolder = args[++i];
            else if (arg == "--check" && hasValue)
                referenceFile = args[++i];
            else
                return usage();
        }

        if (! writeFolder.empty())
            fs::create_directories (writeFolder);

        const bool checking = ! referenceFile.empty();
        if (checking && (! units || ! chain || ! selection.filter.empty()))
            return usage();
        const auto reference = checking ? readReference (referenceFile) : std::map<std::string, std::string> {};
        std::map<std::string, std::string> rendered;

        int count = 0;
        const renderhash::Sink sink = [&] (const renderhash::Render& r) {
            char hash[17];
            std::snprintf (hash, sizeof (hash), "%016llx", static_cast<unsigned long long> (hashOf (r)));
            if (checking)
                rendered[r.name] = hash;
            else
            {
                std::printf ("%s %s\n", hash, r.name.c_str());
                std::fflush (stdout);
            }
            if (! writeFolder.empty())
                writeRender (writeFolder, r);
            ++count;
        };
        if (units)
            renderhash::renderUnits (selection, sink);
        if (chain)
            renderhash::renderChain (selection, sink);
        std::fprintf (stderr, "%d renders\n", count);
        if (checking)
            return checkAgainst (reference, rendered) == 0 ? 0 : 1;
        return count > 0 ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "ZelRenderHash: " << e.what() << "\n";
        return 2;
    }
}
