#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The absolute path of a name against the current directory, normalised lexically ("."
// and ".." removed, repeated separators folded), keeping the name's own letter case.
// Symbolic links are not resolved. When the current directory cannot be named (it was
// removed), a relative name is returned unchanged.
std::string FullPath(const std::string& name);
// The same against the directory `base` instead of the current one (an absolute
// path); an empty base is the current directory.
std::string FullPath(const std::string& name, const std::string& base);

// Identity of an existing file (device and inode), so that two names of one file — a
// symbolic or hard link — can be recognised; nullopt when the file does not exist.
struct CFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const CFileIdentity&) const = default;
};
std::optional<CFileIdentity> FileIdentity(const std::string& path);

// Deletes a file, ignoring any failure.
void DeleteFileQuietly(const std::string& path);

// Deletes a file (a link itself, never what it points to). True when no file is left at
// the path: it was deleted, there was none, or what stands there is a directory; false
// when a file stays because it could not be deleted (a read-only directory, say).
bool DeleteFile(const std::string& path);
