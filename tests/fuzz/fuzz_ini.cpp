// Feeds arbitrary bytes to the ini reader: parse, read every section and key with every typed
// read, write a key, serialise, parse again and check that the written key reads back.
#include "settings/core/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Each input is parsed twice, first with case-insensitive and then with case-sensitive key
// matching, so both lookup modes face the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool caseSensitive : {false, true}) {
        TIniFile ini;
        ini.SetCaseSensitive(caseSensitive);
        ini.LoadFromBytes(bytes);
        for (const QString& section : ini.ReadSections()) {
            // Every section that ReadSections lists must also be reported as existing.
            if (!ini.SectionExists(section))
                std::abort();
            for (const auto& pair : ini.ReadSectionValues(section)) {
                // Each listed key must read back exactly its listed value rather than the default.
                // The typed reads only have to survive arbitrary text.
                if (ini.ReadString(section, pair.first, QStringLiteral("\x01")) != pair.second)
                    std::abort();
                (void)ini.ReadInteger(section, pair.first, 0);
                (void)ini.ReadBool(section, pair.first, false);
                (void)ini.ReadFloat(section, pair.first, 0.0);
            }
        }
        const QStringList sections = ini.ReadSections();
        // When the input has no sections the key goes into Fz, the same section the integer write
        // below uses.
        const QString firstSection = sections.isEmpty() ? QStringLiteral("Fz") : sections.first();
        ini.WriteString(firstSection, QStringLiteral("FuzzKey"), QStringLiteral("v=1"));
        ini.WriteInteger(QStringLiteral("Fz"), QStringLiteral("n"), -17);
        // Deleting a key that is absent must leave the file writable and readable.
        ini.DeleteKey(firstSection, QStringLiteral("nothing"));
        const QByteArray saved = ini.SaveToBytes();

        TIniFile again;
        again.SetCaseSensitive(caseSensitive);
        // The reparse uses the same case mode, so the keys written above are looked up the same
        // way.
        again.LoadFromBytes(saved);
        // The value contains '=', so the writer and reader must keep an '=' inside a value rather
        // than split on it.
        if (again.ReadString(firstSection, QStringLiteral("FuzzKey"), QString()) != QStringLiteral("v=1"))
            std::abort();
        // A negative integer must survive the write, save and reparse unchanged.
        if (again.ReadInteger(QStringLiteral("Fz"), QStringLiteral("n"), 0) != -17)
            std::abort();
    }
    return 0;
}
