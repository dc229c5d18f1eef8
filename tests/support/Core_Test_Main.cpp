#include <QCoreApplication>
#include <gtest/gtest.h>

// Core tests that use Qt's event-free classes still want an application object (locale, paths).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
