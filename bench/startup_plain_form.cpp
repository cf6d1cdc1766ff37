// The main reference of the start-up benchmark: the form as a Qt application would usually build
// it. The same rows as captoria's form, taken from the field catalogue (section headers, labels,
// one-line fields, multi-line fields, drop-down lists with the same items, "Edit" and "Select"
// buttons), as label and control widgets in a QFormLayout inside a QScrollArea, the button strip
// below, in a window of the same size; started and ended as the benchmark's captoria is (the same
// quit-when-idle hook).
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string_view>

#include "QuitWhenIdle.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "catalogue/Vocabularies.h"
#include "widgets/DialogUnits.h"

namespace {

QWidget* ControlFor(const FieldRow& row, QWidget* parent) {
    switch (row.controlKind) {
        case kControlEditButton:
            return new QPushButton(QStringLiteral("Edit"), parent);
        case kControlChoice: {
            auto* choice = new QComboBox(parent);
            for (const ChoiceEntry& entry : Catalogue::ChoiceListOf(row.fieldId))
                choice->addItem(entry.displayText, entry.storedValue);
            choice->setCurrentIndex(-1);
            choice->setToolTip(row.helpText);
            return choice;
        }
        default:
            break;
    }
    if (row.rowType == RowType::MultiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setToolTip(row.helpText);
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(row.lengthLimit);
    edit->setToolTip(row.helpText);
    if (!Catalogue::HasRule(row.fieldId, kRuleCountryCode)) return edit;
    // A country code and its "Select" button share the row.
    auto* pair = new QWidget(parent);
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    edit->setParent(pair);
    line->addWidget(edit);
    line->addWidget(new QPushButton(QStringLiteral("Select"), pair));
    return pair;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(Messages::kCaption);
    dialog.resize(DialogUnits().Size(545, 351));

    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    for (const CatalogueSection& section : Catalogue::Sections()) {
        auto* header = new QLabel(section.caption, content);
        QFont font = header->font();
        font.setPointSizeF(font.pointSizeF() * 1.5);
        header->setFont(font);
        form->addRow(header);
        for (const FieldRow& row : section.left + section.right) {
            auto* label = new QLabel(row.label, content);
            label->setWordWrap(true);
            QWidget* control = ControlFor(row, content);
            label->setBuddy(control);
            form->addRow(label, control);
        }
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    auto* buttons = new QHBoxLayout;
    for (const char* text : {"Clear", "Open", "Cart", "Updates", "Save/Cart", "Export"}) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        button->setAutoDefault(false);
        buttons->addWidget(button);
        if (text == std::string_view("Updates")) button->hide();
    }
    auto* window = new QVBoxLayout(&dialog);
    window->addWidget(scroll);
    window->addLayout(buttons);

    QuitWhenIdle::Arm(&dialog);
    dialog.exec();
    return 0;
}
