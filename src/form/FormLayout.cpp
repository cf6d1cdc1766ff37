#include "form/FormLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>

#include "catalogue/Vocabularies.h"
#include "form/FormAccessibility.h"
#include "form/MultiLineEdit.h"
#include "widgets/ControlLookup.h"

namespace {

const QColor kStaticTextColour(0xE0, 0xE0, 0xE0);
const QColor kUnderlineColour(0x61, 0x61, 0x61);
// Light blue: more than eight times the luminance contrast of the form's 0x212121, where a focus
// indication needs at least three.
const QColor kFocusRingColour(0x90, 0xCA, 0xF9);

// Static texts are drawn as a plain-text label draws them: tabs expanded, laid out left to right.
constexpr int kStaticFlags = Qt::AlignLeft | Qt::TextExpandTabs | Qt::TextForceLeftToRight;
constexpr int kHeaderFlags = kStaticFlags | Qt::AlignVCenter;
constexpr int kLabelFlags = kStaticFlags | Qt::AlignTop;

// Spacing of the layout in pixels at 96 dots per inch.
constexpr int kMargin = 20;  // left margin, and the gap kept to a column's right edge
constexpr int kFirstY = 5;
constexpr int kHeaderHeight = 20;
constexpr int kHeaderWidthLess = 23;
constexpr int kHeaderToRows = 30;
constexpr int kSectionGap = 10;
constexpr int kRowGap = 16;          // not scaled
constexpr int kLabelToControl = 20;  // beside the label, rows 2 and 3
constexpr int kCountryCodeWidth = 139;
constexpr int kSelectGap = 10;

QString SelectButtonCaption() {
    return QStringLiteral("Select");
}
QString EditButtonCaption() {
    return QStringLiteral("Edit");
}

}  // namespace

FormLayout::Look FormLayout::FormLook() {
    return Look{kStaticTextColour, true, true, kFocusRingColour};
}

FormLayout::Look FormLayout::PageLook() {
    return Look{QApplication::palette().color(QPalette::WindowText), false, false, QColor()};
}

FormLayout::FormLayout(QWidget* form, double sx, double sy, const Look& look)
    : QWidget(form), sx_(sx), sy_(sy), look_(look) {
    setFocusPolicy(Qt::NoFocus);
    FormAccessibility::Install();
}

QPointF FormLayout::ScaleFactors() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QPointF(1.0, 1.0);
    const auto factor = [](qreal dpi) { return dpi > 0 ? qBound<qreal>(96, dpi, 192) / 96.0 : 1.0; };
    return QPointF(factor(screen->logicalDotsPerInchX()), factor(screen->logicalDotsPerInchY()));
}

int FormLayout::Build(int formWidth) {
    const QVector<CatalogueSection>& sections = Catalogue::Sections();
    return Build(formWidth, sections.constData(), static_cast<int>(sections.size()));
}

int FormLayout::Build(int width, const CatalogueSection* sections, int count) {
    Q_ASSERT(focusOrder_.isEmpty());
    width_ = width;
    headerFont_ = font();
    headerFont_.setPixelSize(qMax(1, static_cast<int>(QFontInfo(font()).pixelSize() * 1.5)));

    const int half = width_ / 2;
    int y = kFirstY;
    for (const CatalogueSection* section = sections; section != sections + count; ++section) {
        const int headerRight = Scaled(width_ - kHeaderWidthLess, sx_) + kMargin;
        const int headerBottom = Scaled(kHeaderHeight, sy_) + y;
        sectionStarts_.append(static_cast<int>(focusOrder_.size()));
        headers_.append({section->caption, QRect(kMargin, y, headerRight - kMargin, headerBottom - y), kHeaderFlags});

        const int rowsTop = y + Scaled(kHeaderToRows, sy_);
        const int leftEnd = LayOutColumn(section->left, kMargin, rowsTop);
        const int rightEnd = LayOutColumn(section->right, half + Scaled(12, sx_), rowsTop);
        y = qMax(leftEnd, rightEnd) + Scaled(kSectionGap, sy_);
    }
    resize(width_, y);
    return y;
}

int FormLayout::LayOutColumn(const QVector<FieldRow>& rows, int x, int y) {
    const int half = width_ / 2;
    const int edge = Scaled(kMargin, sx_);
    const QFontMetricsF labelMetrics(font());
    for (const FieldRow& row : rows) {
        const RowTypeSize size = Catalogue::RowTypeSizeOf(row.rowType);
        // Rectangles are computed edge by edge, right and bottom exclusive, as the layout gives them.
        const int labelRight = Scaled(size.labelWidth, sx_) + x;
        const int labelBottom = Scaled(size.labelHeight, sy_) + y;
        StaticText label{row.label, QRect(x, y, labelRight - x, labelBottom - y), kLabelFlags | Qt::TextWordWrap};
        if (row.rowType == RowType::MultiLine || row.rowType == RowType::WideLine) {
            // A label above its control has one line of height. Where this platform's font is wider
            // than the one the sizes were made for, the line may run on over the free space to its
            // right, up to the column's edge, rather than wrap out of sight.
            const int needed = qCeil(labelMetrics.horizontalAdvance(row.label)) + 1;
            const int columnRight = x < half ? half - edge : width_ - edge;
            if (needed > label.rect.width()) {
                label.flags = kLabelFlags;
                label.rect.setWidth(qMin(needed, columnRight - x));
            }
        }
        labels_.append(label);

        int cx = x;
        int cy = y;
        switch (row.rowType) {
            case RowType::Line:
            case RowType::CountryCode:
                cx = x + Scaled(size.labelWidth, sx_) + Scaled(kLabelToControl, sx_);
                break;
            case RowType::Short:
                cx = x + Scaled(190, sx_) + Scaled(size.labelWidth, sx_);
                break;
            case RowType::MultiLine:
            case RowType::WideLine:
                cy = y + Scaled(8, sy_) + Scaled(size.labelHeight, sy_);
                break;
        }
        int right = cx < half ? half - edge : width_ - edge;
        if (row.rowType == RowType::CountryCode) right = cx + Scaled(kCountryCodeWidth, sx_);
        const int bottom = cy + Scaled(size.controlHeight, sy_);

        const QRect rect(cx, cy, right - cx, bottom - cy);
        CreateControl(row, rect);

        if (Catalogue::HasRule(row.fieldId, kRuleCountryCode)) {
            auto* select = new QPushButton(SelectButtonCaption(), this);
            const int left = right + Scaled(kSelectGap, sx_);
            select->setGeometry(left, cy, width_ - edge - left, bottom - cy);
            // Read out with its row, as several rows share the visible caption.
            select->setAccessibleName(SelectButtonCaption() + u' ' + row.label);
            Register(select,
                     row.fieldId == FieldId::kCountryCode ? FieldId::kSelectCountryCode : FieldId::kSelectLocationCode);
        }
        y = bottom + kRowGap;
    }
    toolTipWidth_ = static_cast<int>((width_ / 2) / sx_);
    return y;
}

QWidget* FormLayout::CreateControl(const FieldRow& row, const QRect& rect) {
    QWidget* control = nullptr;
    switch (row.controlKind) {
        case kControlText:
            if (row.rowType == RowType::MultiLine) {
                auto* edit = new MultiLineEdit(this);
                edit->SetMaxLength(row.lengthLimit);
                control = edit;
            } else {
                auto* edit = new QLineEdit(this);
                edit->setMaxLength(row.lengthLimit);
                control = edit;
            }
            control->setToolTip(row.helpText);
            break;
        case kControlEditButton:
            control = new QPushButton(EditButtonCaption(), this);
            control->setAccessibleName(EditButtonCaption() + u' ' + row.label);
            break;
        case kControlChoice: {
            auto* choice = new QComboBox(this);
            choice->setEditable(false);
            for (const ChoiceEntry& entry : Catalogue::ChoiceListOf(row.fieldId)) {
                if (!look_.emptyChoiceEntry && entry.storedValue.isEmpty()) continue;
                choice->addItem(entry.displayText, entry.storedValue);
            }
            choice->setCurrentIndex(-1);
            choice->setToolTip(row.helpText);
            control = choice;
            break;
        }
        default:
            return nullptr;
    }
    // The label is painted, not a widget that could name the control; assistive technology reads
    // the name and the help text from the control itself.
    if (control->accessibleName().isEmpty()) control->setAccessibleName(row.label);
    control->setAccessibleDescription(row.helpText);
    control->setGeometry(rect);
    Register(control, row.fieldId);
    return control;
}

void FormLayout::Register(QWidget* control, int id) {
    SetControlId(control, id);
    // Inside a dialog a button that takes the focus would become its default and answer Enter
    // typed anywhere; here Enter presses only the focused button (see EnterKey).
    if (auto* button = qobject_cast<QPushButton*>(control)) button->setAutoDefault(false);
    control->setFocusPolicy(Qt::StrongFocus);
    controls_.insert(id, control);
    focusOrder_.append(control);
    if (look_.focusRing.isValid()) control->installEventFilter(this);
}

QRect FormLayout::FocusRingRect(const QWidget* control) const {
    const int out = kFocusRingGap + FocusRingWidth();
    return control->geometry().adjusted(-out, -out, out, out);
}

QWidget* FormLayout::FocusedControl() const {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) return nullptr;
    for (QWidget* control : focusOrder_)
        if (control == focus || control->isAncestorOf(focus)) return control;
    return nullptr;
}

bool FormLayout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* control = qobject_cast<QWidget*>(watched)) update(FocusRingRect(control));
    }
    return false;
}

QString FormLayout::TextOf(int id) const {
    QWidget* control = Control(id);
    if (auto* line = qobject_cast<QLineEdit*>(control)) return line->text();
    if (auto* multi = qobject_cast<MultiLineEdit*>(control)) return multi->Text();
    return QString();
}

void FormLayout::SetTextOf(int id, const QString& text) {
    QWidget* control = Control(id);
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(text);
    else if (auto* multi = qobject_cast<MultiLineEdit*>(control))
        multi->SetText(text);
}

int FormLayout::ChoiceOf(int id) const {
    auto* choice = qobject_cast<QComboBox*>(Control(id));
    return choice ? choice->currentIndex() : -1;
}

void FormLayout::SetChoiceOf(int id, int position) {
    auto* choice = qobject_cast<QComboBox*>(Control(id));
    if (!choice) return;
    choice->setCurrentIndex(position >= 0 && position < choice->count() ? position : -1);
}

QString FormLayout::ChoiceValueOf(int id) const {
    auto* choice = qobject_cast<QComboBox*>(Control(id));
    return choice && choice->currentIndex() >= 0 ? choice->currentData().toString() : QString();
}

void FormLayout::SetChoiceValueOf(int id, const QString& value) {
    auto* choice = qobject_cast<QComboBox*>(Control(id));
    if (!choice) return;
    if (value.isEmpty()) {
        choice->setCurrentIndex(-1);
        return;
    }
    for (int i = 0; i < choice->count(); ++i) {
        // Stored values compare exactly, letter case included.
        if (choice->itemData(i).toString() == value) {
            choice->setCurrentIndex(i);
            return;
        }
    }
    choice->addItem(value, value);
    choice->setCurrentIndex(choice->count() - 1);
}

bool FormLayout::ShowToolTip(QObject* watched, QHelpEvent* event) const {
    // Events of a scrolling text field arrive at its viewport, which carries no control id.
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* control = widget && !widget->property(kControlIdProperty).isValid() ? widget->parentWidget() : widget;
    if (!control || control->toolTip().isEmpty()) return false;
    QToolTip::showText(event->globalPos(), WrappedToolTip(control->toolTip()), control);
    return true;
}

QString FormLayout::WrappedToolTip(const QString& text) const {
    if (toolTipWidth_ <= 0 || text.isEmpty()) return text;
    QTextLayout layout(text, QToolTip::font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(toolTipWidth_);
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(u' ')) part.chop(1);
        lines.append(part);
    }
    layout.endLayout();
    return lines.join(u'\n');
}

void FormLayout::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setPen(QPen(kUnderlineColour, 1));
    for (const StaticText& header : headers_) {
        if (!look_.underlineHeaders) break;
        const QRect& r = header.rect;
        const int left = r.x() - 5;
        const int right = r.x() + r.width();  // exclusive, as the line's end point
        const int y = r.y() + r.height() + 1;
        painter.drawLine(left, y, right - 1, y);
    }

    const QRect dirty = event->rect();
    painter.setPen(look_.text);
    painter.setFont(headerFont_);
    PaintStatics(painter, headers_, dirty);
    painter.setFont(font());
    PaintStatics(painter, labels_, dirty);

    if (!look_.focusRing.isValid()) return;
    if (const QWidget* focused = FocusedControl()) {
        const QRect outer = FocusRingRect(focused);
        const int w = FocusRingWidth();
        const QRect inner = outer.adjusted(w, w, -w, -w);
        for (const QRect& band : QRegion(outer).subtracted(QRegion(inner))) painter.fillRect(band, look_.focusRing);
    }
}

void FormLayout::PaintStatics(QPainter& painter, const QVector<StaticText>& texts, const QRect& dirty) const {
    for (const StaticText& text : texts) {
        // Most of the content lies outside the form's window at any time; laying out its text is waste.
        if (!text.rect.intersects(dirty)) continue;
        // A text longer than its rectangle is cut at the rectangle's edges, not drawn over its neighbours.
        painter.setClipRect(text.rect);
        painter.drawText(text.rect, text.flags, text.text);
    }
    painter.setClipping(false);
}
