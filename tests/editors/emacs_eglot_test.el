;;; emacs_eglot_test.el --- run by emacs_test.sh after kavrell.el -*- lexical-binding: t -*-
;; eglot with the server on a program with an error planted at its end: the diagnostic
;; flymake shows, at its line and column. Exits with status 1 and what it saw otherwise.

(require 'eglot)
(find-file "banked.asc")
(apply #'eglot (eglot--guess-contact))
(let ((deadline (+ (float-time) 20)))
  (while (and (< (float-time) deadline) (null (flymake-diagnostics)))
    (flymake-start)
    (accept-process-output nil 0.05)))
(let ((shown (mapcar (lambda (d)
                       (save-excursion
                         (goto-char (flymake-diagnostic-beg d))
                         (format "%s:%s %s %s" (line-number-at-pos) (current-column)
                                 (flymake-diagnostic-type d) (flymake-diagnostic-text d))))
                     (flymake-diagnostics)))
      ;; The planted line is the last; its tab is eight columns wide, GOTO and a blank five.
      (wanted (list (format "%d:13 eglot-error kavrell [47]: Label not found"
                            (count-lines (point-min) (point-max))))))
  (if (equal shown wanted)
      (kill-emacs 0)
    (message "eglot showed %S, wanted %S" shown wanted)
    (kill-emacs 1)))
;;; emacs_eglot_test.el ends here
