/* Two words of plain text, with no include guard or declarations. */
old header
