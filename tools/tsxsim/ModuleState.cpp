/*
 * Supplies the module's default printer status and loads or saves the serial number in a text file
 * keyed by serial-hex=. Saving writes a temporary file and then renames it over the old one.
 */
#include "ModuleState.h"

#include "Hex.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace tsxsim {

// The serial number is kept as hexadecimal: the module stores whatever 13 bytes it was sent.
static const char kSerialKey[] = "serial-hex=";

Bytes ModuleState::defaultPrinterStatus()
{
    Bytes record(kStatusRecordLength, 0);
    // Only the first byte is set; the other 20 stay zero.
    record[0] = 0x10;
    return record;
}

bool readStateFile(const std::string &path, ModuleState &state, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        // Only a file that does not exist is accepted silently; any other failure to open is an
        // error.
        if (access(path.c_str(), F_OK) != 0 && errno == ENOENT)
            return true;
        error = "cannot read state file " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Lines without the key are skipped. When the key appears more than once, each valid line
        // overwrites the last, and an invalid one stops the read with an error.
        if (line.compare(0, sizeof(kSerialKey) - 1, kSerialKey) != 0)
            continue;
        Bytes serial;
        if (!parseHexBytes(line.substr(sizeof(kSerialKey) - 1), serial) ||
            serial.size() != ModuleState::kSerialLength) {
            error = "state file " + path + ": the serial number must be 13 bytes in hexadecimal";
            return false;
        }
        // The serial is stored as characters byte for byte, so non-text bytes survive a round trip
        // through the file.
        state.serialNumber.assign(serial.begin(), serial.end());
    }
    return true;
}

bool writeStateFile(const std::string &path, const ModuleState &state, std::string &error)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        const Bytes serial(state.serialNumber.begin(), state.serialNumber.end());
        std::string digits = toHexLine(serial);
        // The file holds the digits without spaces, and parseHexBytes reads them back as adjacent
        // pairs.
        digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
        out << kSerialKey << digits << '\n';
        out.flush();
        if (!out) {
            error = "cannot write state file " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    // rename replaces the old file only after the temporary one has been written and flushed
    // without error.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace state file " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace tsxsim
