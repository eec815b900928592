#pragma once

#include <mutex>

namespace nimbra {

// A shared library opened when first called rather than by the loader at start: what a path the
// program may never take needs (a discovery protocol, a codec) stays off every start. The
// forwarders below define each function the program calls with the header's own signature.
class RuntimeLibrary {
public:
    // `file` as the loader looks it up, with its major version ("libdav1d.so.6"): another version
    // lays its structures out differently.
    explicit RuntimeLibrary(const char* file)
        : m_file(file)
    {
    }

    // The address of `name` in the library or the objects it needs; a missing library or symbol
    // ends the process with a message naming it, as the loader would have at start.
    void* symbol(const char* name);

private:
    const char* m_file;
    std::once_flag m_opened;
    void* m_handle = nullptr;
};

} // namespace nimbra

// One forwarder: the address is looked up on the first call.
#define NIMBRA_RUNTIME_FORWARD(library, result, name, parameters, arguments)                                           \
    extern "C" result name parameters                                                                                  \
    {                                                                                                                  \
        static const auto target = reinterpret_cast<decltype(&::name)>(library.symbol(#name));                         \
        return target arguments;                                                                                       \
    }
