// The hardware button through the options sheet of the real program, headless: a button
// chosen and confirmed with OK starts the program; "None" chosen later stores 0 and gives
// that button back its own command, in user.reg and machine.reg as they stand on disk.
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using Buttons = SystemTest;

// F10 opens the HELP drop-down with "Options" highlighted; the sheet's focus starts on
// the Lens page's first trackbar, seven tab stops before the tab strip, where Right goes to
// the Control page with its focus on the button list.
constexpr char kToButtonList[] =
    "key F10\nkey RETURN\n"
    "key TAB\nkey TAB\nkey TAB\nkey TAB\nkey TAB\nkey TAB\nkey TAB\n"
    "key RIGHT\n";

std::string Lines(const std::string& line, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i)
        lines += line + "\n";
    return lines;
}

// The default-value line of each button key (without "@="), "" where there is none.
std::vector<std::string> ButtonCommands(const std::string& machine) {
    std::vector<std::string> commands;
    for (int button = 1; button <= 5; ++button) {
        std::string command;
        size_t section = machine.find("\\40C" + std::to_string(button) + "]");
        size_t end = section == std::string::npos ? section : machine.find("\n[", section);
        size_t line = section == std::string::npos ? section : machine.find("\n@=", section);
        if (line != std::string::npos && line < end)
            command = machine.substr(line + 3, machine.find('\n', line + 1) - line - 3);
        commands.push_back(command);
    }
    return commands;
}

TEST_F(Buttons, NoneAfterAnAssignedButtonGivesTheButtonBackItsOwnCommand) {
    // The five keys as a desktop set them up: button 3 has a command of its own.
    fs::create_directories(config_);
    std::string machine = "Windows Registry Editor Version 5.00\n";
    for (int button = 1; button <= 5; ++button) {
        const std::string n = std::to_string(button);
        machine += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C" + n + "]\n" +
                   "\"Name\"=\"Button " + n + "\"\n\"ResetCmd\"=\"" +
                   (button == 3 ? "/usr/bin/xcalc" : "") + "\"\n\"Key\"=\"Super+F" + n + "\"\n";
    }
    WriteFile("config/machine.reg", machine);
    const std::string ours = "\"\\\"" + fs::canonical(Binary("quorvex")).string() + "\\\"\"";

    struct Step {
        const char* what;
        std::string keys;  // on the button list, before OK
        int stored;
        std::vector<std::string> commands;
    };
    const Step steps[] = {
        {"button 3", Lines("key DOWN", 3), 3, {"", "", ours, "", ""}},
        // Up past the top of the list stays on "None".
        {"none", Lines("key UP", 5), 0, {"", "", "\"/usr/bin/xcalc\"", "", ""}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string script =
            WriteFile("button.script", kToButtonList + step.keys + "key RETURN\nkey ctrl+Q\n");
        ASSERT_EQ(RunProgram({Binary("quorvex"), "--headless", "--screen", "240x320", "--script",
                              script, "--config-dir", config_},
                             "run"),
                  0)
            << Stderr("run");
        const std::string user = ReadWholeFile(config_ + "/user.reg");
        char line[32];
        snprintf(line, sizeof line, "\"Button\"=dword:%08x\n", step.stored);
        EXPECT_NE(user.find(line), std::string::npos) << user;
        EXPECT_EQ(ButtonCommands(ReadWholeFile(config_ + "/machine.reg")), step.commands);
    }
}

}  // namespace
}  // namespace qv::testing
