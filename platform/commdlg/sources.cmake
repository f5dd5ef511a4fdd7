# Sources of platform/commdlg/.
fm_platform_lib(fm_commdlg commdlg/choosefont.cpp)
