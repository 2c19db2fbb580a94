#pragma once
// The crop ratio menu: a combo box in the dark style that draws its own small arrow.
#include <QComboBox>

class CropPresetBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CropPresetBox)

public:
    explicit CropPresetBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
