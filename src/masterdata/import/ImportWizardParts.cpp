#include "ImportWizardParts.h"

#include "core/gateway/UDownFile.h"
#include "core/util/MessageSink.h"
#include "platform/Pictures.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata {

namespace {

ImportFileAsk& FileAskHandler() {
    static ImportFileAsk handler;
    return handler;
}

const char* const kStepTexts[4] = {"选择文件", "验证文件", "辅助信息检查", "待完成"};

} // namespace

QHBoxLayout* ImportFileRow(QWidget* parent, const QString& chooseName, QLineEdit*& edit,
                           QPushButton*& choose) {
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("AEDT_File"));
    edit->setPlaceholderText(QStringLiteral("Excel（*.xls|*.xlsx）"));
    choose = new QPushButton(QStringLiteral("选择文件"), parent);
    choose->setObjectName(chooseName);
    row->addWidget(edit, 1);
    row->addWidget(choose);
    return row;
}

QHBoxLayout* ImportStepButtons(QWidget* parent, QPushButton*& prev, QPushButton*& next,
                               QPushButton*& cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    prev = new QPushButton(QStringLiteral("上一步"), parent);
    prev->setObjectName(QStringLiteral("btn_Prev"));
    next = new QPushButton(QStringLiteral("下一步"), parent);
    next->setObjectName(QStringLiteral("btn_Next"));
    cancel = new QPushButton(QStringLiteral("取消"), parent);
    cancel->setObjectName(QStringLiteral("btn_Cancel"));
    for (QPushButton* b : {prev, next, cancel})
        row->addWidget(b);
    return row;
}

ImportStepBar::ImportStepBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImportStepBar"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(8, 6, 8, 6);
    lay->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        labels_[i] = new QLabel(this);
        labels_[i]->setObjectName(QStringLiteral("ALB_Step%1").arg(i));
        labels_[i]->setAlignment(Qt::AlignCenter);
        labels_[i]->setMinimumHeight(28);
        lay->addWidget(labels_[i], 1);
    }
    SetStep(0);
}

void ImportStepBar::SetStep(int step) {
    step_ = qBound(0, step, 3);
    for (int i = 0; i < 4; ++i) {
        const QString text =
            QString::number(i + 1) + QStringLiteral(" ") + QString::fromUtf8(kStepTexts[i]);
        labels_[i]->setText(text);
        const char* style = i == step_  ? "background:#1E7FD8;color:#FFFFFF;font-weight:bold;"
                            : i < step_ ? "background:#D6E9FA;color:#1E5A96;"
                                        : "background:#EEEEEE;color:#888888;";
        labels_[i]->setStyleSheet(QString::fromLatin1(style) +
                                  QStringLiteral("border-radius:3px;padding:2px 6px;"));
    }
}

QString ImportPictureHtml(const QString& name) {
    const QString path = platform::PicturePath(name);
    return path.isEmpty()
               ? QString()
               : QStringLiteral("<img src=\"%1\" width=\"16\" height=\"16\"> ").arg(path);
}

QString ImportReportHtml(const std::vector<ImportMessage>& messages, int acceptedRows, int errors,
                         const ImportReportEnding& ending) {
    static const char* const pictures[4] = {"tip", "tipw", "mess", "err"};
    QString html = QStringLiteral("<html><body>");
    auto line = [&html](const QString& inner, bool indented = false) {
        html += QStringLiteral("<p style=\"margin:2px 0 2px %1px\">").arg(indented ? 24 : 0) +
                inner + QStringLiteral("</p>");
    };
    for (const ImportMessage& m : messages) {
        QString inner = ImportPictureHtml(QString::fromLatin1(pictures[qBound(0, m.type, 3)]));
        inner += m.TblNm.toHtmlEscaped();
        if (m.Row > 0)
            inner += QStringLiteral("[第") + QString::number(m.Row + 1) + QStringLiteral("行]");
        inner += QStringLiteral(" ") + m.ErrTxt.toHtmlEscaped();
        if (m.type == 3)
            inner = QStringLiteral("<span style=\"color:#D93025\">") + inner +
                    QStringLiteral("</span>");
        line(inner);
    }
    if (acceptedRows <= 0) {
        line(ImportPictureHtml(QStringLiteral("err")) +
             QStringLiteral("<span style=\"color:#FF0000\">") + ending.noRows.toHtmlEscaped() +
             QStringLiteral("</span>"));
    } else if (errors <= 0) {
        line(ImportPictureHtml(QStringLiteral("tip")) +
             QStringLiteral("请认真核对导入数量合计与您实际录入Excel电子表格中的数量是否匹配！"));
        line(QStringLiteral("没问题请点击下一步"), true);
    } else {
        line(ImportPictureHtml(QStringLiteral("tipw")) + QStringLiteral("有") +
             QString::number(errors) + QStringLiteral("条错误提示，是否继续？"));
        line(ending.ignoreLine.toHtmlEscaped(), true);
        line(ending.retryLine.toHtmlEscaped(), true);
    }
    return html + QStringLiteral("</body></html>");
}

void SetImportFileAskHandler(ImportFileAsk handler) {
    FileAskHandler() = std::move(handler);
}

QString AskImportFile(QWidget* owner, bool save, const QString& caption, const QString& proposed,
                      const QString& filter) {
    if (FileAskHandler())
        return FileAskHandler()(owner, save, caption, proposed, filter);
    QFileDialog dlg(owner, caption, proposed, filter);
    if (save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        dlg.setDefaultSuffix(QStringLiteral("xls"));
        dlg.selectFile(proposed);
    } else {
        dlg.setFileMode(QFileDialog::ExistingFile);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

bool DownloadImportTemplate(QWidget* owner, const QString& serviceName, const QString& proposed) {
    QString path = AskImportFile(owner, true, QStringLiteral("保存文件路径"), proposed,
                                 QStringLiteral("商品信息表格(Excel) (*.xls *.xlsx)"));
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xls");
    return DownloadImportTemplateTo(owner, serviceName, path);
}

bool DownloadImportTemplateTo(QWidget* owner, const QString& serviceName, const QString& path) {
    const QFileInfo target(path);
    if (target.exists()) {
        if (!core::ShowAskMess(owner, QStringLiteral("文件已经存在，是否覆盖该文件？")))
            return false;
        // The old file stays until the new one is complete; one we may not write is refused.
        QFile f(path);
        if (target.isDir() || !f.open(QIODevice::ReadWrite)) {
            core::ShowInfoMess(owner, QStringLiteral("该文件正在被使用，不能覆盖！"));
            return false;
        }
    }
    return core::DownloadToDir(serviceName, target.absoluteFilePath(), QStringLiteral("模板"));
}

} // namespace masterdata
