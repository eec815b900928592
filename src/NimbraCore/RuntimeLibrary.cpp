#include "NimbraCore/RuntimeLibrary.h"

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace nimbra {

void* RuntimeLibrary::symbol(const char* name)
{
    std::call_once(m_opened, [this] { m_handle = ::dlopen(m_file, RTLD_NOW | RTLD_LOCAL); });
    void* address = m_handle ? ::dlsym(m_handle, name) : nullptr;
    if (!address) {
        // Nothing sensible can stand in for a missing library function: end as the loader would.
        std::fprintf(stderr, "orlentis: %s from %s is not available (%s)\n", name, m_file,
                     m_handle ? "missing from the library" : "the library cannot be opened");
        std::abort();
    }
    return address;
}

} // namespace nimbra
