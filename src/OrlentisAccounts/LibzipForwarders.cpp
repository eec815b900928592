// libzip opened at its first call: only a support report writes an archive, and libzip would
// otherwise load, with libcrypto and libbz2, at every start of the application.
#include "NimbraCore/RuntimeLibrary.h"

#include <zip.h>

namespace {

// libzip 1.x keeps this major version.
nimbra::RuntimeLibrary libzip("libzip.so.4");

} // namespace

#pragma GCC visibility push(hidden)

NIMBRA_RUNTIME_FORWARD(libzip, void, zip_error_init, (zip_error_t* error), (error))
NIMBRA_RUNTIME_FORWARD(libzip, void, zip_error_fini, (zip_error_t* error), (error))
NIMBRA_RUNTIME_FORWARD(libzip, zip_source_t*, zip_source_buffer_create,
                       (const void* data, zip_uint64_t length, int freeData, zip_error_t* error),
                       (data, length, freeData, error))
NIMBRA_RUNTIME_FORWARD(libzip, zip_source_t*, zip_source_buffer, (zip_t* archive, const void* data, zip_uint64_t length, int freeData),
                       (archive, data, length, freeData))
NIMBRA_RUNTIME_FORWARD(libzip, void, zip_source_keep, (zip_source_t* source), (source))
NIMBRA_RUNTIME_FORWARD(libzip, void, zip_source_free, (zip_source_t* source), (source))
NIMBRA_RUNTIME_FORWARD(libzip, int, zip_source_stat, (zip_source_t* source, zip_stat_t* stat), (source, stat))
NIMBRA_RUNTIME_FORWARD(libzip, int, zip_source_open, (zip_source_t* source), (source))
NIMBRA_RUNTIME_FORWARD(libzip, zip_int64_t, zip_source_read, (zip_source_t* source, void* data, zip_uint64_t length),
                       (source, data, length))
NIMBRA_RUNTIME_FORWARD(libzip, int, zip_source_close, (zip_source_t* source), (source))
NIMBRA_RUNTIME_FORWARD(libzip, zip_t*, zip_open_from_source, (zip_source_t* source, int flags, zip_error_t* error),
                       (source, flags, error))
NIMBRA_RUNTIME_FORWARD(libzip, zip_int64_t, zip_file_add, (zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags),
                       (archive, name, source, flags))
NIMBRA_RUNTIME_FORWARD(libzip, int, zip_set_file_compression,
                       (zip_t* archive, zip_uint64_t index, zip_int32_t method, zip_uint32_t flags), (archive, index, method, flags))
NIMBRA_RUNTIME_FORWARD(libzip, int, zip_file_set_mtime, (zip_t* archive, zip_uint64_t index, time_t mtime, zip_flags_t flags),
                       (archive, index, mtime, flags))
NIMBRA_RUNTIME_FORWARD(libzip, int, zip_close, (zip_t* archive), (archive))
NIMBRA_RUNTIME_FORWARD(libzip, void, zip_discard, (zip_t* archive), (archive))

#pragma GCC visibility pop
