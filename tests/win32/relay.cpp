// Runs a program and relays each of its message boxes to the terminal: the
// box's caption, text and buttons are printed, and the answer is read from
// standard input (the first letter of a button's name; an empty line or the
// end of input takes OK, Cancel or No). Exits with the program's exit code.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>

#include "driver.h"

namespace {

std::string quoted(const char* argument)
{
    std::string text = argument;
    if (text.find_first_of(" \t") == std::string::npos) return text;
    return "\"" + text + "\"";
}

int answerFromTerminal(const BoxSeen& box)
{
    std::cout << "\n--- " << box.caption << " ---\n" << box.text << "\n[" << buttonNames(box) << "] > " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) {
        std::cout << "\n";
        return defaultAnswer(box);
    }
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return defaultAnswer(box);
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(line[first])));
    for (int id : box.buttons) {
        BoxSeen one;
        one.buttons.push_back(id);
        std::string name = buttonNames(one);
        if (std::tolower(static_cast<unsigned char>(name[0])) == letter) return id;
    }
    return defaultAnswer(box);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: relay PROGRAM [ARGUMENT...]\n";
        return 2;
    }
    std::string commandLine = quoted(argv[1]);
    for (int i = 2; i < argc; ++i) commandLine += " " + std::string(argv[i]);
    const unsigned noLimit = 0xFFFFFFFFu;
    RunOutcome outcome = runProgram(commandLine, answerFromTerminal, noLimit);
    if (!outcome.started) {
        std::cerr << "relay: could not start " << argv[1] << "\n";
        return 2;
    }
    return static_cast<int>(outcome.exitCode);
}
