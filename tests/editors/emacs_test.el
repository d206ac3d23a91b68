;;; emacs_test.el --- run by emacs_test.sh after kavrell.el, in a folder of fixtures -*- lexical-binding: t -*-
;; The mode on a program, its highlighting, and M-x compile's reading of the real
;; console of kavrell. Exits with status 1 and the differences when anything differs.

(require 'cl-lib)
(require 'compile)

(defvar kavrell-test-failures nil)

(defun kavrell-test-expect (what got wanted)
  (unless (equal got wanted)
    (push (format "%s: got %S, wanted %S" what got wanted) kavrell-test-failures)))

(defun kavrell-test-face-at (pattern)
  (goto-char (point-min))
  (re-search-forward pattern)
  (get-text-property (match-beginning 0) 'face))

;; The mode and its faces, on a program and its labels.
(find-file "main.asc")
(kavrell-test-expect "mode of main.asc" major-mode 'kavrell-mode)
(find-file "errors.asc")
(font-lock-ensure)
(kavrell-test-expect "%TYPE" (kavrell-test-face-at "%TYPE") 'font-lock-preprocessor-face)
(kavrell-test-expect "GOTO" (kavrell-test-face-at "GOTO") 'font-lock-keyword-face)

;; M-x compile on programs that kavrell rejects: type, file and line of each message.
(defun kavrell-test-compile (program)
  (let ((buffer (compile (concat "kavrell " program))))
    (while (get-buffer-process buffer) (accept-process-output nil 0.05))
    (with-current-buffer buffer
      (compilation--ensure-parse (point-max))
      (let (found)
        (goto-char (point-min))
        (while (not (eobp))
          (let ((message (get-text-property (point) 'compilation-message)))
            (when (and message (not (eq (get-text-property (point) 'compilation-message)
                                        (and (> (point) (point-min))
                                             (get-text-property (1- (point)) 'compilation-message)))))
              (let ((loc (compilation--message->loc message)))
                (push (format "%s|%s|%s" (compilation--message->type message)
                              (file-name-nondirectory (caar (compilation--loc->file-struct loc)))
                              (compilation--loc->line loc))
                      found))))
          (forward-line 1))
        (nreverse found)))))

(kavrell-test-expect "errors.asc" (kavrell-test-compile "errors.asc")
                     '("2|errors.asc|2" "1|errors.asc|nil" "2|errors.asc|3"))
(kavrell-test-expect "missing.asc" (kavrell-test-compile "missing.asc")
                     '("2|blink.inc|nil" "1|missing.asc|nil"))

(if (null kavrell-test-failures)
    (kill-emacs 0)
  (dolist (failure (reverse kavrell-test-failures)) (message "%s" failure))
  (kill-emacs 1))
;;; emacs_test.el ends here
