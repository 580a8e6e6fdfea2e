#include "admin/edit/AppFont.h"
#include "checkbench/FrmCheckbench.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The program's face, so the half-width katakana of the titles and parameter
    // descriptions are drawn at the size of the rest.
    UseJapaneseFace();
    FrmCheckbench form;
    form.show();
    form.Load();
    return app.exec();
}
