" Vim syntax file
" Language: KAVRELL microcode assembly (.asc and its includes)

if exists("b:current_syntax")
  finish
endif

syntax case ignore

syntax keyword kavrellStatement NOP RAM IF THEN AU CHAN GOTO CALL RETURN END REPEAT DEC_RETURN
syntax keyword kavrellField COND BANK START_ADDRESS NAME FUNCTION ENABLE_MATCH DISABLE_MATCH
syntax keyword kavrellConstant MAX X FALSE TRUE FLUSH NO_FLUSH NO_CHANGE HIGH LOW TOGGLE NO_DETECT LOW_HIGH HIGH_LOW ANY_TRANS IN_M1_C1 IN_M2_C1 IN_M1_C2 IN_M2_C2 OUT_M1_C1 OUT_M2_C1 OUT_M1_C2 OUT_M2_C2 PRM0 PRM1 PRM2 PRM3 PRM4 PRM5 PRM6 PRM7 BY_DIOB VEP1 VEP2 VEP3 LESS_THAN LOW_SAME V N C Z TDL MRL LSL HSQ1 HSQ0 PSL CCL SHIFT READ_MER A SR ERT DIOB P_HIGH P_LOW P LINK CHAN_REG DEC CHAN_DEC TCR1 TCR2 NIL PAC TBS CONFIG WRITE_MER NEG_TDL NEG_MRL NEG_LSL CIR ENABLE_MTSR DISABLE_MTSR MATCH_EQUAL MATCH_GTE CLEAR SET HSR1 HSR0 LSR M_TSR PIN FLAG0 FLAG1 FLAG2
syntax match kavrellConstant "\<M/TSR\>"

syntax match kavrellDirective "%\(TYPE\|ORG\|PAGE\|ENTRY\|INCLUDE\|MACRO\)\>"
syntax match kavrellNumber "\<[0-9]\+\>"
syntax match kavrellNumber "\$[0-9A-Fa-f]\+\>"
syntax match kavrellNumber "%[01]\+\>"
syntax match kavrellNumber "\(\w\|\\\)\@<!@[0-7]\+\>"
syntax match kavrellMacroCall "\(\w\|[\\$%]\)\@<!@\a[A-Za-z0-9_\\]*"
syntax match kavrellLabel "^\s*\a[A-Za-z0-9_\\]*\s*:\(=\)\@!"me=e-1
syntax region kavrellString start="'" skip="''" end="'\|$" oneline
syntax region kavrellComment start="(\*" end="\*)"
syntax region kavrellComment start="{" end="}"
syntax match kavrellComment "//.*$"

highlight default link kavrellStatement Statement
highlight default link kavrellField Keyword
highlight default link kavrellConstant Constant
highlight default link kavrellDirective PreProc
highlight default link kavrellNumber Number
highlight default link kavrellMacroCall Macro
highlight default link kavrellLabel Label
highlight default link kavrellString String
highlight default link kavrellComment Comment

let b:current_syntax = "kavrell"
