#pragma once
#include "app/app_launcher.h"
#include "test_environment.h"

#include <QGuiApplication>
#include <QtTest>

// main() for tests that show the real program: own folders and loopback
// settings first, OpenGL before the application object, then the tests.
#define TELVANTO_WINDOW_TEST_MAIN(TestClass)                                                                           \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestEnvironment environment;                                                                                   \
        AppLauncher::prepareToolkit();                                                                                 \
        QGuiApplication app(argc, argv);                                                                               \
        AppLauncher::prepareApplication(app);                                                                          \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
