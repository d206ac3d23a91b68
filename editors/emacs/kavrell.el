;;; kavrell.el --- KAVRELL microcode assembly: a major mode, eglot and compilation -*- lexical-binding: t -*-

;; Load it from your init file: (load "/path/to/editors/emacs/kavrell.el")

;;; Code:

(defconst kavrell-statement-words
  '("NOP" "RAM" "IF" "THEN" "AU" "CHAN" "GOTO" "CALL" "RETURN" "END" "REPEAT" "DEC_RETURN"))

(defconst kavrell-field-words
  '("COND" "BANK" "START_ADDRESS" "NAME" "FUNCTION" "ENABLE_MATCH" "DISABLE_MATCH"))

(defvar kavrell-font-lock-keywords
  `(("%\\(?:TYPE\\|ORG\\|PAGE\\|ENTRY\\|INCLUDE\\|MACRO\\)\\_>" . font-lock-preprocessor-face)
    ("^\\s-*\\([A-Za-z][A-Za-z0-9_\\\\]*\\)\\s-*:[^=]" 1 font-lock-function-name-face)
    ("@[A-Za-z][A-Za-z0-9_\\\\]*" . font-lock-builtin-face)
    (,(regexp-opt kavrell-statement-words 'symbols) . font-lock-keyword-face)
    (,(regexp-opt kavrell-field-words 'symbols) . font-lock-type-face)
    ("\\$[0-9A-Fa-f]+\\|%[01]+\\|\\_<[0-9]+\\_>" . font-lock-constant-face)))

(defvar kavrell-mode-syntax-table
  (let ((table (make-syntax-table)))
    ;; (* ... *) and { ... } block comments, // line comments, 'strings'.
    (modify-syntax-entry ?\( "()1" table)
    (modify-syntax-entry ?* ". 23" table)
    (modify-syntax-entry ?\) ")(4" table)
    (modify-syntax-entry ?{ "<" table)
    (modify-syntax-entry ?} ">" table)
    (modify-syntax-entry ?/ ". 12b" table)
    (modify-syntax-entry ?\n "> b" table)
    (modify-syntax-entry ?' "\"" table)
    (modify-syntax-entry ?\" "." table)
    (modify-syntax-entry ?_ "_" table)
    (modify-syntax-entry ?\\ "_" table)
    table))

;;;###autoload
(define-derived-mode kavrell-mode prog-mode "KAVRELL"
  "Major mode for KAVRELL microcode sources."
  (setq-local font-lock-defaults '(kavrell-font-lock-keywords nil t))
  (setq-local comment-start "// ")
  (setq-local comment-end ""))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.asc\\'" . kavrell-mode))

;; The language server, through eglot (built into Emacs 29).
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(kavrell-mode "kavrell-lsp")))

;; The command line's console lines in M-x compile:
;;   ERROR n in file, line l, text        WARNING n in file[, line l], text
;; and the file named by a diagnostic that stops the assembly:
;;   Can not open file:  name             (the name as written)
(with-eval-after-load 'compile
  (add-to-list 'compilation-error-regexp-alist-alist
               '(kavrell
                 "^\\(?:ERROR\\|\\(WARNING\\)\\) [0-9]+ in \\(.+?\\), \\(?:line \\([0-9]+\\), \\)?"
                 2 3 nil (1)))
  (add-to-list 'compilation-error-regexp-alist-alist
               '(kavrell-fatal
                 "^Can not \\(?:open file: \\|read file\\|write file\\) \\(.+\\)$" 1 nil nil 2))
  (add-to-list 'compilation-error-regexp-alist 'kavrell-fatal)
  (add-to-list 'compilation-error-regexp-alist 'kavrell))

(provide 'kavrell)
;;; kavrell.el ends here
