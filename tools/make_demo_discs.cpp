// Makes the demo disc images in the folder named by its argument.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    for (const char* name : {"floppy144.img", "floppy360.img", "harddisc.img", "nondos.img"}) {
        std::FILE* f = std::fopen((std::string(argv[1]) + "/" + name).c_str(), "wb");
        if (!f) return 1;
        std::fclose(f);
    }
    return 0;
}
