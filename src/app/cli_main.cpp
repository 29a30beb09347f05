#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "usage: zembrix-cli recognize|show|resave|settings|learn ...\n");
    return 2;
}
