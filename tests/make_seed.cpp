// Makes a run's shared seed on one test server before the suites start (see
// testenv::make_shared_seed): every test program then copies from it instead
// of registering its own.
#include "testenv.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return testenv::make_shared_seed();
}
