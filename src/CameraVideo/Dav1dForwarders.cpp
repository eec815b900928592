// dav1d decodes AV1 that the GPU cannot take: opened with the first such stream, not at every start.
#include "NimbraCore/RuntimeLibrary.h"

#include <dav1d/dav1d.h>
#include <dav1d/version.h>

#define ORLENTIS_DAV1D_TEXT(value) #value
#define ORLENTIS_DAV1D_MAJOR(value) ORLENTIS_DAV1D_TEXT(value)

namespace {
// Only the major version these headers describe will do.
nimbra::RuntimeLibrary dav1d("libdav1d.so." ORLENTIS_DAV1D_MAJOR(DAV1D_API_VERSION_MAJOR));
}

#pragma GCC visibility push(hidden)
NIMBRA_RUNTIME_FORWARD(dav1d, void, dav1d_close, (Dav1dContext **c_out), (c_out))
NIMBRA_RUNTIME_FORWARD(dav1d, uint8_t *, dav1d_data_create, (Dav1dData *data, size_t sz), (data, sz))
NIMBRA_RUNTIME_FORWARD(dav1d, void, dav1d_data_unref, (Dav1dData *data), (data))
NIMBRA_RUNTIME_FORWARD(dav1d, void, dav1d_default_settings, (Dav1dSettings *s), (s))
NIMBRA_RUNTIME_FORWARD(dav1d, void, dav1d_flush, (Dav1dContext *c), (c))
NIMBRA_RUNTIME_FORWARD(dav1d, int, dav1d_get_picture, (Dav1dContext *c, Dav1dPicture *out), (c, out))
NIMBRA_RUNTIME_FORWARD(dav1d, int, dav1d_open, (Dav1dContext **c_out, const Dav1dSettings *s), (c_out, s))
NIMBRA_RUNTIME_FORWARD(dav1d, void, dav1d_picture_unref, (Dav1dPicture *p), (p))
NIMBRA_RUNTIME_FORWARD(dav1d, int, dav1d_send_data, (Dav1dContext *c, Dav1dData *in), (c, in))
NIMBRA_RUNTIME_FORWARD(dav1d, const char *, dav1d_version, (void), ())
#pragma GCC visibility pop
