// Qt's own texts speak the program's language: with Qt's Japanese catalogue
// installed the save dialog and the error box are Japanese throughout; without
// it they stay English and everything still works.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

#include "app/error_box.h"
#include "app/save_dialogs.h"
#include "app/translation.h"
#include "app_test_support.h"

namespace {

// What a person reads on the save dialog.
struct DialogTexts {
    QString title, lookIn, fileName, accept, reject, okButton;
};

DialogTexts Shown(QWidget& parent) {
    QtSaveDialogs dialogs(&parent);
    QFileDialog* d = dialogs.dialog(stereopair::ImageSide::Left);
    DialogTexts texts;
    texts.title = d->windowTitle();
    if (auto* label = d->findChild<QLabel*>("lookInLabel")) texts.lookIn = label->text();
    if (auto* label = d->findChild<QLabel*>("fileNameLabel")) texts.fileName = label->text();
    if (auto* buttons = d->findChild<QDialogButtonBox*>("buttonBox")) {
        for (QAbstractButton* b : buttons->buttons()) {
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) texts.accept = b->text();
            if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole) texts.reject = b->text();
        }
    }
    const auto box = MakeErrorBox(&parent, "t", "x");
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) texts.okButton = ok->text();
    return texts;
}

// Takes the translator out again, so other tests see the state they expect.
struct Installed {
    QTranslator* translator;
    ~Installed() {
        if (!translator) return;
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
};

TEST(JapaneseTexts, SaveDialogAndErrorBoxAreJapaneseWithQtsCatalogue) {
    if (!QFile::exists(QtTranslationsFolder() + "/qtbase_ja.qm"))
        GTEST_SKIP() << "Qt's Japanese catalogue " << (QtTranslationsFolder() + "/qtbase_ja.qm").toStdString()
                     << " is not installed (Debian package qt6-translations-l10n)";
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    TForm1* form = &window->form();
    const Installed japanese{InstallQtJapanese(TestApplication())};
    ASSERT_NE(japanese.translator, nullptr);

    const DialogTexts texts = Shown(*form);
    EXPECT_EQ(texts.title, "名前を付けて保存");
    EXPECT_EQ(texts.lookIn, "アドレス:");
    EXPECT_EQ(texts.fileName, "ファイル名(&N):");
    EXPECT_EQ(texts.accept, "保存(&S)");
    EXPECT_EQ(texts.reject, "キャンセル");
    // Japanese desktops label this button "OK" too; it comes from the catalogue.
    EXPECT_EQ(texts.okButton, "OK");
}

TEST(JapaneseTexts, WithoutTheCatalogueQtsTextsStayEnglish) {
    auto window = StartedWindow();
    ASSERT_NE(window, nullptr);
    TForm1* form = &window->form();
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const Installed none{InstallQtJapanese(TestApplication(), empty.path())};
    EXPECT_EQ(none.translator, nullptr);

    const DialogTexts texts = Shown(*form);
    EXPECT_EQ(texts.title, "Save As");
    EXPECT_EQ(texts.lookIn, "Look in:");
    EXPECT_EQ(texts.accept, "&Save");
    EXPECT_EQ(texts.reject, "Cancel");
    EXPECT_EQ(texts.okButton, "OK");
}

}  // namespace
