#include "demo/ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "demo/core/form_design.h"

namespace tapbench {
namespace {

QString CaptionOf(const char* name) {
  for (const auto& b : design::kButtons) {
    if (qstrcmp(b.name, name) == 0) return QString::fromUtf8(b.text);
  }
  return QString::fromLatin1(name);
}

QString InitialTextOf(const char* name) {
  for (const auto& f : design::kFields) {
    if (qstrcmp(f.name, name) == 0) return QString::fromUtf8(f.text);
  }
  return {};
}

template <std::size_t N>
QStringList ItemList(const std::array<const char*, N>& items) {
  QStringList list;
  for (const char* item : items) list.append(QString::fromUtf8(item));
  return list;
}

QLabel* Label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

// A window manager's title bar and border, at their usual sizes, in pixels.
constexpr int kUsualTitleBar = 40;
constexpr int kUsualBorder = 6;

}  // namespace

MainWindow::MainWindow(FormEnvironment env, QWidget* parent) : QMainWindow(parent), log_path_(env.log_path) {
  env.form = this;
  if (log_path_.isEmpty()) log_path_ = DefaultLogPath();
  env.log_path = log_path_;
  const rivo::DispatchObject* control = env.control;
  logic_ = std::make_unique<FormLogic>(std::move(env));
  Build(control);
  // Qt would give a new window at most two thirds of the screen.
  resize(OpeningSize());
}

MainWindow::~MainWindow() = default;

void MainWindow::Build(const rivo::DispatchObject* control) {
  setObjectName("Form1");
  setWindowTitle("DEMO V2.0");

  auto button = [this](const char* name) {
    auto* b = new QPushButton(CaptionOf(name));
    b->setObjectName(name);
    widgets_.insert(name, b);
    const QString n = QString::fromLatin1(name);
    connect(b, &QPushButton::clicked, this, [this, n] { OnClick(n); });
    return b;
  };
  auto edit = [this](const char* name, int width = 60) {
    auto* e = new QLineEdit(InitialTextOf(name));
    e->setObjectName(name);
    e->setFixedWidth(width);
    widgets_.insert(name, e);
    return e;
  };
  auto combo = [this](const char* name, const QStringList& items = {}) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->addItems(items);
    widgets_.insert(name, c);
    return c;
  };
  auto list = [this](const char* name) {
    auto* l = new QListWidget;
    l->setObjectName(name);
    widgets_.insert(name, l);
    return l;
  };

  // Left: the device operations with their small value fields.
  auto* frame2 = new QGroupBox("通讯区");
  frame2->setObjectName("Frame2");
  auto* g2 = new QGridLayout(frame2);
  int row = 0;
  g2->addWidget(button("Command7"), row, 0);
  g2->addWidget(button("Command28"), row++, 1);
  g2->addWidget(button("Command8"), row, 0);
  g2->addWidget(edit("Text4"), row++, 1);
  g2->addWidget(button("Command23"), row, 0);
  g2->addWidget(edit("Text5"), row++, 1);
  g2->addWidget(button("Command9"), row, 0);
  g2->addWidget(button("Command34"), row++, 1);
  g2->addWidget(button("Command10"), row, 0);
  g2->addWidget(button("Command12"), row++, 1);
  g2->addWidget(button("Command27"), row, 0);
  g2->addWidget(edit("Text6"), row++, 1);
  g2->addWidget(button("Command15"), row, 0);
  g2->addWidget(button("Command31"), row++, 1);
  g2->addWidget(button("Command33"), row, 0);
  g2->addWidget(edit("Text7"), row++, 1);
  g2->addWidget(button("Command35"), row, 0);
  g2->addWidget(edit("Text11"), row++, 1);
  g2->addWidget(button("Command36"), row, 0);
  g2->addWidget(edit("Text12"), row++, 1);
  g2->addWidget(button("Command39"), row, 0);
  g2->addWidget(button("Command24"), row++, 1);
  g2->addWidget(button("Command13"), row, 0);
  g2->addWidget(button("Command14"), row++, 1);
  g2->addWidget(button("Command37"), row, 0);
  g2->addWidget(button("Command38"), row++, 1);
  g2->addWidget(button("Command41"), row, 0);
  g2->addWidget(button("Command42"), row++, 1);
  g2->addWidget(button("Command11"), row++, 0);
  g2->setRowStretch(row, 1);

  // Middle: the common parameters and the buttons that use them.
  auto* frame3 = new QGroupBox("共公参数");
  frame3->setObjectName("Frame3");
  auto* g3 = new QGridLayout(frame3);
  row = 0;
  g3->addWidget(Label("版本:"), row, 0);
  g3->addWidget(combo("Combo6"), row++, 1);
  g3->addWidget(Label("串口:"), row, 0);
  g3->addWidget(combo("Combo1"), row, 1);
  g3->addWidget(button("Command5"), row, 2);
  g3->addWidget(button("Command6"), row++, 3);
  g3->addWidget(Label("机号:"), row, 0);
  g3->addWidget(edit("Text1"), row, 1);
  auto* check1 = new QCheckBox("充值机");
  check1->setObjectName("Check1");
  widgets_.insert("Check1", check1);
  g3->addWidget(check1, row++, 2);
  g3->addWidget(Label("扣费间隔："), row, 0);
  g3->addWidget(edit("Text3"), row, 1);
  g3->addWidget(button("Command21"), row++, 2);
  g3->addWidget(combo("Combo2", ItemList(design::kListModes)), row, 1);
  g3->addWidget(button("Command16"), row++, 2);
  g3->addWidget(combo("Combo3", ItemList(design::kDisplayModes)), row, 1);
  g3->addWidget(button("Command29"), row, 2);
  g3->addWidget(button("Command30"), row++, 3);
  g3->addWidget(Label("卡片费率："), row, 0);
  auto* rates = new QHBoxLayout;
  rates->addWidget(Label("A"));
  rates->addWidget(edit("Text8", 40));
  rates->addWidget(Label("B"));
  rates->addWidget(edit("Text9", 40));
  rates->addWidget(Label("C"));
  rates->addWidget(edit("Text10", 40));
  rates->addStretch(1);
  g3->addLayout(rates, row, 1, 1, 2);
  g3->addWidget(button("Command1"), row++, 3);
  g3->addWidget(combo("Combo4", ItemList(design::kChargingModes)), row, 1);
  g3->addWidget(button("Command2"), row++, 2);
  auto* range = new QHBoxLayout;
  range->addWidget(edit("Text13", 40));
  range->addWidget(Label("-"));
  range->addWidget(edit("Text14", 40));
  g3->addLayout(range, row, 1);
  g3->addWidget(button("Command4"), row++, 2);
  g3->addWidget(Label("机器工作模式"), row, 0);
  g3->addWidget(combo("Combo5"), row, 1);
  g3->addWidget(button("Command40"), row++, 2);
  g3->addWidget(button("Command17"), row++, 2);
  g3->setRowStretch(row, 1);

  // Bottom left: the card number and the lost-card list.
  auto* frame4 = new QGroupBox;
  frame4->setObjectName("Frame4");
  auto* g4 = new QGridLayout(frame4);
  g4->addWidget(edit("Text2", 200), 0, 0, 1, 2);
  g4->addWidget(button("Command25"), 0, 2);
  g4->addWidget(button("Command20"), 1, 2);
  g4->addWidget(button("Command22"), 2, 2);
  g4->addWidget(button("Command32"), 3, 2);
  g4->addWidget(list("List1"), 1, 0, 4, 2);
  g4->addWidget(button("Command18"), 5, 0);
  g4->addWidget(button("Command19"), 5, 1);
  g4->addWidget(button("Command26"), 5, 2);

  // The hosted control: its logo at the logo's own size.
  auto* logo = new QLabel;
  logo->setObjectName("CRivo1");
  if (control != nullptr) {
    const rivo::Picture& picture = control->LogoPicture();
    if (picture.width > 0 && picture.height > 0 &&
        picture.rgb.size() >= static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3) {
      QImage image(picture.rgb.data(), picture.width, picture.height, picture.width * 3, QImage::Format_RGB888);
      logo->setPixmap(QPixmap::fromImage(image.copy()));
    }
    logo->setFixedSize(picture.width, picture.height);
  } else {
    logo->setText("VOLSTEN.CRivo 未创建");
  }

  auto* list2 = list("List2");
  list2->setMinimumWidth(380);
  // The read-out log's path on a line of its own under the results: in the status bar
  // it would take the room the reasons of failed calls need.
  log_label_ = new QLabel(QString("记录日志：%1").arg(log_path_));
  log_label_->setObjectName("LogPath");
  log_label_->setToolTip(log_path_);
  log_label_->setWordWrap(true);
  log_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long path never widens the form
  log_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* results = new QVBoxLayout;
  results->addWidget(list2, 1);
  results->addWidget(log_label_);

  auto* form = new QWidget;
  form->setObjectName("Form");
  auto* grid = new QGridLayout(form);
  grid->addWidget(frame2, 0, 0);
  grid->addWidget(frame3, 0, 1);
  grid->addWidget(frame4, 1, 0);
  grid->addWidget(logo, 1, 1, Qt::AlignLeft | Qt::AlignTop);
  grid->addLayout(results, 0, 2, 2, 1);
  grid->setColumnStretch(2, 1);

  // The form as designed is taller than a 768-pixel screen: on a small screen it
  // scrolls; with room enough the area fills the window and lays the form out as it is.
  auto* area = new QScrollArea;
  area->setObjectName("FormArea");
  area->setWidget(form);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  setCentralWidget(area);

  // Read-out progress and its stop, shown only while "获取所有记录" runs.
  progress_ = new QProgressBar;
  progress_->setObjectName("ReadoutProgress");
  progress_->setFormat("%v / %m");
  progress_->setMaximumWidth(220);
  stop_readout_ = new QPushButton("停止读取");
  stop_readout_->setObjectName("StopReadout");
  connect(stop_readout_, &QPushButton::clicked, this, [this] { logic_->StopReadout(); });
  countdown_ = new QLabel;
  countdown_->setObjectName("Countdown");
  statusBar()->addPermanentWidget(countdown_);
  statusBar()->addPermanentWidget(progress_);
  statusBar()->addPermanentWidget(stop_readout_);
  progress_->hide();
  stop_readout_->hide();
  countdown_->hide();
}

QSize MainWindow::OpeningSize() const {
  // The smallest size at which the form is laid out whole, as the window opened before
  // it could scroll; never more than the screen has room for, decorations included.
  auto* area = qobject_cast<QScrollArea*>(centralWidget());
  const QSize form = area->widget()->minimumSizeHint();
  QSize size(qMax(form.width(), statusBar()->minimumSizeHint().width()),
             form.height() + statusBar()->sizeHint().height());
  if (const QScreen* s = screen()) {
    // Before the window is first shown its decorations are not known yet (the frame
    // is the window itself): room is left for a title bar and borders of the usual size.
    QSize decorations = frameGeometry().size() - geometry().size();
    if (decorations.isNull()) decorations = QSize(2 * kUsualBorder, kUsualTitleBar + 2 * kUsualBorder);
    const QSize room = s->availableGeometry().size() - decorations;
    // Too short a screen scrolls up and down: the scroll bar gets a width of its own
    // so the form need not scroll sideways as well.
    if (size.height() > room.height()) size.rwidth() += area->verticalScrollBar()->sizeHint().width();
    size = size.boundedTo(room);
  }
  return size;
}

void MainWindow::Start() {
  logic_->Load();
  statusBar()->showMessage("就绪");
}

void MainWindow::OnClick(const QString& name) {
  logic_->Click(name);
  // A close asked for while a handler ran is carried out once the outermost one is done.
  if (!logic_->Running() && logic_->ClosePending()) QTimer::singleShot(0, this, [this] { close(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!shut_down_) {
    if (!logic_->RequestClose()) {
      event->ignore();
      return;
    }
    logic_->Unload();
    shut_down_ = true;
  }
  event->accept();
}

QWidget* MainWindow::Find(const QString& name) const { return widgets_.value(name, nullptr); }

QString MainWindow::Text(const QString& name) const {
  QWidget* w = Find(name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return {};
}

void MainWindow::SetText(const QString& name, const QString& text) {
  QWidget* w = Find(name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
    e->setCursorPosition(0);  // a long dump shows from its first byte
  }
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    const int index = c->findText(text);
    if (index >= 0) c->setCurrentIndex(index);
  }
}

bool MainWindow::IsChecked(const QString& name) const {
  auto* c = qobject_cast<QCheckBox*>(Find(name));
  return c != nullptr && c->isChecked();
}

QStringList MainWindow::Items(const QString& name) const {
  QStringList items;
  QWidget* w = Find(name);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    for (int i = 0; i < c->count(); ++i) items.append(c->itemText(i));
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    for (int i = 0; i < l->count(); ++i) items.append(l->item(i)->text());
  }
  return items;
}

void MainWindow::SetItems(const QString& name, const QStringList& items) {
  QWidget* w = Find(name);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    c->clear();
    c->addItems(items);
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    l->clear();
    l->addItems(items);
  }
}

void MainWindow::AppendItem(const QString& name, const QString& text) {
  QWidget* w = Find(name);
  if (auto* c = qobject_cast<QComboBox*>(w)) c->addItem(text);
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    l->addItem(text);
    l->scrollToBottom();
  }
}

int MainWindow::CurrentIndex(const QString& name) const {
  QWidget* w = Find(name);
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentRow();
  return -1;
}

bool MainWindow::SetCurrentIndex(const QString& name, int index) {
  const int count = static_cast<int>(Items(name).size());
  if (index < -1 || index >= count) return false;
  QWidget* w = Find(name);
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(index);
  if (auto* l = qobject_cast<QListWidget*>(w)) l->setCurrentRow(index);
  return true;
}

QString MainWindow::Caption(const QString& name) const {
  if (auto* b = qobject_cast<QAbstractButton*>(Find(name))) return b->text();
  return {};
}

void MainWindow::SetCaption(const QString& name, const QString& caption) {
  if (auto* b = qobject_cast<QAbstractButton*>(Find(name))) b->setText(caption);
}

void MainWindow::SetEnabled(const QString& name, bool enabled) {
  if (QWidget* w = Find(name)) w->setEnabled(enabled);
}

void MainWindow::SetBusy(bool busy) {
  // Clicks on a disabled button are dropped, which is the refusal we want while a call
  // pumps events; the button table says which stay usable. The button with the
  // keyboard focus (the one pressed) stays enabled, its clicks refused by the form
  // logic: disabling it would make Qt move the focus on to the next field, selecting
  // its text for the next keystroke to replace, and scroll the form to that field.
  QWidget* focused = QApplication::focusWidget();
  for (const auto& b : design::kButtons) {
    const QString name = QString::fromLatin1(b.name);
    bool usable = !busy || Find(name) == focused;
    switch (b.while_busy) {
      case design::WhileBusy::Refused: break;
      case design::WhileBusy::Usable: usable = true; break;
      case design::WhileBusy::StopOnly: usable = usable || Caption(name) != QString::fromUtf8(kAutoRestartIdle); break;
    }
    SetEnabled(name, usable);
  }
}

void MainWindow::ShowStatus(const QString& text) { statusBar()->showMessage(text); }

void MainWindow::ShowCountdown(const QString& text) {
  countdown_->setText(text);
  countdown_->setVisible(!text.isEmpty());
}

void MainWindow::ShowProgress(int position, int count) {
  if (count <= 0) {
    progress_->hide();
    stop_readout_->hide();
    return;
  }
  progress_->setRange(0, count);
  progress_->setValue(position);
  progress_->show();
  stop_readout_->show();
}

}  // namespace tapbench
