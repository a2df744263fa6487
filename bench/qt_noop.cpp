// The floor for one run: a program that loads QtCore, touches it, and exits.
#include <QString>

int main(int argc, char **) {
    return QString::number(argc).isEmpty() ? 1 : 0;
}
