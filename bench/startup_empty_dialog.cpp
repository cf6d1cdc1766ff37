// The reference of the start-up benchmark: the smallest Qt dialog application, started and ended
// exactly as the benchmark's captoria is (the same quit-when-idle hook).
#include <QApplication>
#include <QDialog>

#include "QuitWhenIdle.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Captoria"));
    QuitWhenIdle::Arm(&dialog);
    dialog.exec();
    return 0;
}
