// fenwyn_generate_config SDKS [COMMENT_MIB] > WCE.VCPlatform.config
#include "config_generator.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: fenwyn_generate_config SDKS [COMMENT_MIB]\n", stderr);
        return 2;
    }
    GeneratedConfiguration shape;
    // Text that is not a number gives 0, and so a root element with no SDK.
    shape.sdkCount = std::atoi(argv[1]);
    // The shift turns MiB into bytes in 64 bits: 200 becomes 209,715,200.
    shape.commentBytes = argc == 3 ? std::atoll(argv[2]) << 20 : 0;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    writeGeneratedConfiguration(out, shape);
    return 0;
}
