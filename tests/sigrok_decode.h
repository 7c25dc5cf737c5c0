#pragma once
// What an ordinary logic-analyser tool reads back from a trace: sigrok's
// UART decoder on TXD of a VCD file, the bytes counted by value ("FF").

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

inline bool sigrokInstalled() { return std::system("command -v sigrok-cli > /dev/null 2>&1") == 0; }

struct SigrokBytes {
    int exitStatus = -1;                       // of sigrok-cli; 0 when it decoded the file
    std::map<std::string, std::size_t> count;  // byte in hex -> how often; any other output line as it stands
};

inline SigrokBytes sigrokUartBytes(const std::filesystem::path& vcd, int baud) {
    SigrokBytes out;
    const std::string command = "sigrok-cli -I vcd -i '" + vcd.string() +
                                "' -P uart:rx=TXD:baudrate=" + std::to_string(baud) + " -A uart=rx-data 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const auto colon = s.rfind(": ");
        out.count[colon == std::string::npos ? s : s.substr(colon + 2)]++;
    }
    out.exitStatus = pclose(pipe);
    return out;
}

}  // namespace testing_support
