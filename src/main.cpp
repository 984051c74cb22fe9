// Quillora's entry point: the composition root runs the program.
#include <string>
#include <vector>

#include "app/StartUpTable.h"
#include "framework/Utf8.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8ToWide(argv[i]));
    return app::RunQuillora(arguments);
}
