// Atomic replacement of a file, shared by the simulated machine's write-back and the build's
// image generator. Like everything in platform/host it needs the standard library and POSIX
// alone: the cross build compiles it, with the generator, by the build host's compiler.
#pragma once

#include <functional>
#include <string>

namespace host_files {

// Replaces the file `path` with `contents`. The bytes go to a new temporary file beside it,
// created exclusively, never through a link, under a name with random letters in it
// ("<name>.tmp.<pid>.<letters>"), which is flushed and then renamed over `path`; the directory
// is flushed after the rename. A run killed half-way therefore leaves either the old file or the
// new one, and a name planted beside `path` (a link, a pipe) is never opened. Temporaries of
// `path` left by writers that are no longer running are removed first.
//
// `beforeRename`, when set, is called with the temporary's name once it holds the contents; an
// exception from it stands for a write that failed there, and leaves nothing behind.
//
// Throws std::runtime_error on failure, naming `shownName` (what the caller asked for; the
// temporary's name means nothing to a user); `path` is then unchanged.
void replaceFile(const std::string& path, const std::string& contents, const std::string& shownName,
                 const std::function<void(const std::string& temporary)>& beforeRename = {});

}  // namespace host_files
