// The inputs of the benchmark's scenarios: the largest inputs Kiln holds, and
// smaller ones in proportion. Paths are those of an install in
// C:\masm32\Kiln\ and a source in C:\work\.
#pragma once

#include <string>
#include <utility>
#include <vector>

extern const std::string kilnFolder;
extern const std::string workFolder;

struct Scenario {
    std::string title;                          // the row's name in the table
    std::vector<std::pair<std::string, std::string>> inputs;  // path, bytes
    std::string sourcePath;
    std::vector<int> answers;                   // scripted message-box answers
    bool writesDefinitionFile = false;          // the run must write "TmpDllEx.def"
    std::size_t inputBytes = 0;
    std::vector<std::pair<std::string, std::size_t>> outputs;  // what Kiln wrote: path, size
};


// Each at `fraction` of its full size (1 = full).
Scenario largestSource(double fraction);
Scenario largestExportList(double fraction);
Scenario definitionSearch(double fraction);
Scenario replaceKeys(double fraction);
Scenario chainedKeys(double fraction);

using ScenarioMaker = Scenario (*)(double);
const ScenarioMaker scenarioMakers[] = {largestSource, largestExportList, definitionSearch, replaceKeys, chainedKeys};
