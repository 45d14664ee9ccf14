// Takes the single-instance lock of the program folder given as argument,
// prints "locked" and keeps it until standard input closes.
#include "core/shell/startup.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    opx::InstanceGuard guard(QString::fromLocal8Bit(argv[1]));
    if (!guard.tryAcquire()) {
        std::puts("busy");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
