// kalvira-gui: the desktop window of Kalvira.
#include "ui/kalvira_app.h"

int main(int argc, char** argv) {
    kalvira::CKalviraApp app(argc, argv);
    return app.run();
}
