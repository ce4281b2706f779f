#include "platform/serial/PortName.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Strings.h"
#include "platform/profile/PrivateProfile.h"

#include <cstring>

int ParseCommPortName(const char* name) {
    if (!name)
        return 0;
    // The device-namespace prefix is optional: both spellings name the same port.
    if (std::strncmp(name, "\\\\.\\", 4) == 0)
        name += 4;
    if (!EqualsNoCase(std::string_view(name).substr(0, 3), "COM"))
        return 0;
    const char* digits = name + 3;
    if (*digits < '1' || *digits > '9')
        return 0;
    int number = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        number = number * 10 + (*p - '0');
        if (number > kMaxCommPortNumber)
            return 0;
    }
    return number;
}

std::string ResolveCommPortDevice(int number) {
    if (number < 1 || number > kMaxCommPortNumber)
        return {};
    std::string key = StrFormat("COM%d", number);
    std::string mapped = Trim(GetPrivateProfileString(kSerialPortsSection, key, "", GetIniFilePath()));
    if (!mapped.empty())
        return mapped;
    return StrFormat("/dev/ttyS%d", number - 1);
}

bool MapCommPort(int number, const std::string& device) {
    if (number < 1 || number > kMaxCommPortNumber)
        return false;
    std::string key = StrFormat("COM%d", number);
    return WritePrivateProfileString(kSerialPortsSection, key.c_str(),
                                     device.empty() ? nullptr : device.c_str(),
                                     GetIniFilePath().c_str());
}
