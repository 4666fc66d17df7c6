// exchange-paths: swaps two paths in one step (renameat2 with RENAME_EXCHANGE), so
// that the install script can replace an installed bundle while a host may be
// reading it: whoever looks at either name sees one whole folder or the other.
//
//   exchange-paths FIRST SECOND
//
// Exit status: 0 swapped, 1 failed, 2 usage, 3 this file system cannot swap (the
// caller then falls back to two renames).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: exchange-paths FIRST SECOND\n");
        return 2;
    }
    if (::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0)
        return 0;
    const int error = errno;
    std::fprintf(stderr, "exchange-paths: cannot swap %s and %s: %s\n", argv[1], argv[2],
                 std::strerror(error));
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ? 3 : 1;
}
