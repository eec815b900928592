#pragma once

#include <QString>

#include <expected>
#include <string>

namespace nimbra {

// The application's own modules: shared objects opened when first used, so that the libraries they
// link (Qt Multimedia, Qt WebSockets) load only in the programs and windows that use them. Each
// exports one function returning a table of functions whose first field is its `version`. They
// ship beside the executables (lib/orlentis next to bin, as built and as installed) and are never
// closed: objects they made may outlive any owner here.
class ProgramModule {
public:
    // The path of the module `file` beside the running executable, or why there is none.
    static std::expected<std::string, QString> besideExecutable(const char* file);

    // The table that `entry` of the module at `path` returns, or why there is none: the file did
    // not load, or it is a module of another build (a table of another version is never misread).
    template <typename Table>
    static std::expected<const Table*, QString> open(const std::string& path, const char* entry)
    {
        // The entry is called through its own type: a call through another is undefined.
        const auto table = openTable(path, entry, [](void* function) -> const void* {
            const Table* found = reinterpret_cast<const Table* (*)()>(function)();
            return found && found->version == Table::kVersion ? found : nullptr;
        });
        if (!table)
            return std::unexpected(table.error());
        return static_cast<const Table*>(*table);
    }

    // open() on the module `file` beside the running executable.
    template <typename Table>
    static std::expected<const Table*, QString> openBesideExecutable(const char* file, const char* entry)
    {
        const auto path = besideExecutable(file);
        if (!path)
            return std::unexpected(path.error());
        return open<Table>(*path, entry);
    }

    // `table`, or null with why there is none logged under `category` after `unavailable`
    // ("Sound devices unavailable").
    template <typename Table>
    static const Table* orLogged(const std::expected<const Table*, QString>& table, const char* category,
                                 const char* unavailable)
    {
        if (table)
            return *table;
        logUnavailable(category, unavailable, table.error());
        return nullptr;
    }

private:
    static void logUnavailable(const char* category, const char* unavailable, const QString& why);
    // `tableOf` calls the entry found and returns its table when it is of this build, else null.
    static std::expected<const void*, QString> openTable(const std::string& path, const char* entry,
                                                         const void* (*tableOf)(void* function));
};

} // namespace nimbra
