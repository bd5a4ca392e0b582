#pragma once

class QDialog;
class QWidget;

// The About dialog: logo, name and version, the maker's lines, the Qt version in use, and a button that opens the
// licence dialog over it. The caller shows it (modally) and deletes it.
QDialog *makeAboutDialog(QWidget *parent);

// The licence notice, in every interface language as written (English, then Vietnamese), always left to right.
QDialog *makeLicenceDialog(QWidget *parent);
