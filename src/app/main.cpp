#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "zembrix: not built yet\n");
    return 1;
}
