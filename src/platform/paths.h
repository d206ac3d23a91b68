#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The absolute path of a name against the current directory.
//
// POSIX: normalised lexically ("." and ".." removed, repeated separators folded), keeping
// the name's own letter case; symbolic links are not resolved. When the current directory
// cannot be named (it was removed), a relative name is returned unchanged.
//
// Windows: the system's full-path service, which knows drive letters, UNC roots, the
// current directory of each drive and both separators, and writes '\'; the last component
// then takes the letter case of the file on the disk when such a file exists.
//
// On both, a name that ends with a separator keeps it.
std::string FullPath(const std::string& name);
// The same against the directory `base` instead of the current one (an absolute
// path); an empty base is the current directory.
std::string FullPath(const std::string& name, const std::string& base);

// Whether two full paths that differ only in letter case name one file on this system:
// false on POSIX, true on Windows. A volume that keeps case tells the two files apart
// by their identities (below) on POSIX.
bool FileNamesIgnoreCase();

// Identity of an existing file, so that two names of one file — a link, another letter
// case, a short name — can be recognised; nullopt when the file does not exist. POSIX:
// device and inode. Windows: volume serial number and file index.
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
