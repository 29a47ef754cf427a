#include <QCoreApplication>
#include <gtest/gtest.h>

// Fetches need an application object, as they do in the program.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
