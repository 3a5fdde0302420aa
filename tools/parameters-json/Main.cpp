// Writes the parameter manifest as one JSON document, for the page's build and the tests:
//
//   tindrel-parameters-json OUTPUT
//
// Plain C++ with no library, so the build has it ready before the page, long before JUCE is compiled.

#include "model/ParameterDocument.h"

#include <fstream>
#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tindrel-parameters-json OUTPUT\n";
        return 2;
    }

    std::ofstream file (argv[1], std::ios::binary | std::ios::trunc);
    file << yw::params::parametersDocument();
    file.close();

    if (! file)
    {
        std::cerr << "tindrel-parameters-json: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
